/*
 * Owns the current screen and swaps it between login and home, lending each screen state the same
 * shared services through a ScreenContext. Both constructors start on the login screen; later
 * changes go through replaceScreen(), whose screenChanged() makes views read loginPage() and
 * homePage() again.
 */
#include "state/app_root.h"


using namespace Qt::StringLiterals;

namespace quelmora {

AppRoot::AppRoot(Engine &engine, PreferencesStore &preferences, CredentialStore &credentials,
                 QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_preferences(preferences)
    , m_credentials(credentials)
{
    m_screen = new LoginPageState(screenContext(), this);
    m_health = std::make_unique<ProgramHealthState>(*this);
}

// m_ownEngine is declared before m_engine, so the engine exists by the time the reference binds to
// it.
AppRoot::AppRoot(const EndpointSettings &endpoints, PreferencesStore &preferences,
                 CredentialStore &credentials, PrintingService &printing, QObject *parent)
    : QObject(parent)
    , m_ownEngine(std::make_unique<Engine>(endpoints, printing))
    , m_engine(*m_ownEngine)
    , m_preferences(preferences)
    , m_credentials(credentials)
{
    m_screen = new LoginPageState(screenContext(), this);
    m_health = std::make_unique<ProgramHealthState>(*this);
}

// Left to QObject's child cleanup, the screen would be deleted only after this class's members,
// m_appState and m_loadingOverlay among them, were gone.
AppRoot::~AppRoot()
{
    // Nothing follows the screens while they go.
    m_health.reset();
    // The screen goes before the services it uses, so that no wait of it can end on them.
    delete m_screen.data();
}

QString AppRoot::applicationTitle()
{
    return u"Servidor de impresiones Quelmora"_s;
}

LoginPageState *AppRoot::loginPage() const
{
    // Null while another kind of screen is current: after showHomePage() this cast fails and the
    // one in homePage() succeeds.
    return qobject_cast<LoginPageState *>(m_screen.data());
}

HomePageState *AppRoot::homePage() const
{
    return qobject_cast<HomePageState *>(m_screen.data());
}

void AppRoot::showLoginPage()
{
    // The new state is constructed while the old one is still current and not yet disposed.
    replaceScreen(new LoginPageState(screenContext(), this));
}

void AppRoot::showHomePage()
{
    replaceScreen(new HomePageState(screenContext(), {}, this));
}

void AppRoot::configLoading()
{
    m_loadingOverlay.setStyle(LoadingOverlayState::Style::Light);
    m_loadingOverlay.setIndicator(LoadingOverlayState::Indicator::Ring);
    if (!pipeline().journalOpening())
        m_loadingOverlay.showErrorToast(
            u"Problema con el historial de impresiones; se sigue imprimiendo"_s);
}

ScreenContext AppRoot::screenContext()
{
    // Matched by position, so the order must follow ScreenContext; *this serves as the navigator.
    return {m_appState,   m_loadingOverlay,      m_engine.backend(), m_preferences,
            m_credentials, m_engine.printing(), *this,              m_engine.pipeline()};
}

void AppRoot::replaceScreen(ScreenState *next)
{
    ScreenState *previous = m_screen;
    // Set before the signal, so that listeners reading the screen getters already get the new
    // state.
    m_screen = next;
    // The view swaps first; the old state is deleted once the event loop is back.
    Q_EMIT screenChanged();
    if (previous)
        previous->dispose();
}

} // namespace quelmora
