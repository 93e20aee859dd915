#pragma once

#include <memory>

namespace quelmora {

// What a service needs of the app-wide loading overlay: shown while its work runs, dismissed
// when the work ends. The overlay's state implements it; it lives as long as the program's
// window state, so work that outlives the service that started it can still dismiss it.
class LoadingIndicator
{
public:
    virtual ~LoadingIndicator() = default;

    virtual void showLoading() = 0;
    virtual void dismiss() = 0;

    // Expires when the indicator is destroyed. Work that comes back from another thread (an
    // answer read on a worker) may find the whole program state gone, and checks this first.
    [[nodiscard]] std::weak_ptr<const void> lifetime() const { return m_lifetime; }

protected:
    LoadingIndicator() = default;
    // A copy is another indicator, with a lifetime of its own.
    LoadingIndicator(const LoadingIndicator &) {}
    LoadingIndicator &operator=(const LoadingIndicator &) { return *this; }

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

} // namespace quelmora
