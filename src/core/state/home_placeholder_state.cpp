#include "state/home_placeholder_state.h"

#include "state/my_app_state.h"
#include "state/screen_navigator.h"
#include "stores/credential_store.h"
#include "stores/preferences_store.h"
#include "stores/remembered_keys.h"

#include <QPointer>

namespace quelmora {

HomePlaceholderState::HomePlaceholderState(ScreenContext context, QObject *parent)
    : ScreenState(parent)
    , m_context(context)
{
    connect(&m_context.appState, &MyAppState::changed, this,
            &HomePlaceholderState::userEmailChanged);
}

QString HomePlaceholderState::userEmail() const
{
    return m_context.appState.userEmail();
}

void HomePlaceholderState::logout()
{
    _logout();
}

QCoro::Task<> HomePlaceholderState::_logout()
{
    QPointer<HomePlaceholderState> self(this);
    const ScreenContext context = m_context;
    // Both removals finish even when the screen goes meanwhile: logout forgets the credentials.
    co_await context.preferences.remove(RememberedKeys::savedEmail);
    co_await context.credentials.remove(RememberedKeys::savedPassword);
    if (!stillShown(self))
        co_return;
    // The sign-in state keeps the previous user until the next sign-in replaces it.
    context.navigator.showLoginPage();
}

} // namespace quelmora
