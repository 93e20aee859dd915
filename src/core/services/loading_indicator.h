#pragma once

namespace quelmora {

// What a service needs of the app-wide loading overlay: shown while its work runs, dismissed
// when the work ends. The overlay's state implements it; it lives for the whole run, so work
// that outlives the service that started it can still dismiss it.
class LoadingIndicator
{
public:
    virtual ~LoadingIndicator() = default;

    virtual void showLoading() = 0;
    virtual void dismiss() = 0;

protected:
    LoadingIndicator() = default;
    LoadingIndicator(const LoadingIndicator &) = default;
    LoadingIndicator &operator=(const LoadingIndicator &) = default;
};

} // namespace quelmora
