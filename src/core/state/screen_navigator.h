#pragma once

namespace quelmora {

// Replaces the current screen by a new one of the given kind. The screen that was shown is
// disposed, so a screen must not touch its own members after asking for the replacement.
class ScreenNavigator
{
public:
    virtual ~ScreenNavigator() = default;

    virtual void showLoginPage() = 0;
    virtual void showHomePage() = 0;

protected:
    ScreenNavigator() = default;
    ScreenNavigator(const ScreenNavigator &) = default;
    ScreenNavigator &operator=(const ScreenNavigator &) = default;
};

} // namespace quelmora
