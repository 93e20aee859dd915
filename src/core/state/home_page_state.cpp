#include "state/home_page_state.h"

#include "diagnostics/diagnostics_bundle.h"
#include "logging/init_global_logger.h"
#include "logging/log_categories.h"
#include "logging/logger.h"
#include "net/backend_api.h"
#include "services/update_service.h"
#include "state/displays_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/mini_log_console_state.h"
#include "state/my_app_state.h"
#include "state/printer_page_state.h"
#include "state/screen_navigator.h"
#include "stores/credential_store.h"
#include "stores/preferences_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QCoro::Task<QString> applicationVersion()
{
    co_return QCoreApplication::applicationVersion();
}

} // namespace

HomePageState::HomePageState(ScreenContext context, VersionSource versionSource, QObject *parent)
    : ScreenState(parent)
    , m_context(context)
    , m_console(new MiniLogConsoleState(this))
    , m_autostart(SystemAutostart::forUser(QProcessEnvironment::systemEnvironment(),
                                           QCoreApplication::applicationFilePath()))
{
    connect(&m_context.appState, &MyAppState::changed, this, &HomePageState::userEmailChanged);
    // The page goes as soon as the screen is removed, with the pollers it may own.
    connect(this, &ScreenState::disposing, this, &HomePageState::discardPage);
    buildPage();
    _loadVersion(versionSource ? std::move(versionSource) : VersionSource(applicationVersion));
}

HomePageState::~HomePageState()
{
    discardPage();
}

QString HomePageState::userEmail() const
{
    return m_context.appState.hasUser() ? m_context.appState.userEmail() : u"Invitado"_s;
}

void HomePageState::selectDestination(int index)
{
    if (index == m_currentPage || index < PrinterDestination || index > HistoryDestination)
        return;
    qCDebug(lcUi, "Home page: destination %d instead of %d", index, m_currentPage);
    discardPage();
    m_currentPage = index;
    buildPage();
    Q_EMIT currentPageChanged();
}

void HomePageState::setStartsWithSystem(bool enabled)
{
    if (enabled != m_autostart.exists()) {
        const auto changed = enabled ? m_autostart.create() : m_autostart.remove();
        if (!changed && logger)
            logger->error(u"Autostart entry: "_s + changed.failure().message());
    }
    // Also after a failure, so that the menu shows the entry as it is again.
    Q_EMIT startsWithSystemChanged();
}

void HomePageState::checkForUpdates()
{
    _checkForUpdates();
}

void HomePageState::logout()
{
    _logout();
}

QUrl HomePageState::suggestedDiagnosticsFolder() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(folder.isEmpty() ? QDir::homePath() : folder);
}

QUrl HomePageState::suggestedDiagnosticsFile() const
{
    const QString name = DiagnosticsBundle::defaultFileName(QDateTime::currentDateTime());
    return QUrl::fromLocalFile(QDir(suggestedDiagnosticsFolder().toLocalFile()).filePath(name));
}

void HomePageState::exportDiagnostics(const QUrl &file)
{
    if (m_exportingDiagnostics)
        return;
    QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty())
        return;
    if (!path.endsWith(u".zip"_s, Qt::CaseInsensitive))
        path += u".zip"_s;
    m_exportingDiagnostics = true;
    Q_EMIT exportingDiagnosticsChanged();
    _exportDiagnostics(path);
}

QString HomePageState::diagnosticsSavedMessage(const QString &path)
{
    return u"Diagnóstico guardado en "_s + QDir::toNativeSeparators(path);
}

QString HomePageState::diagnosticsFailedMessage(const QString &reason)
{
    return u"No se pudo guardar el diagnóstico: "_s + reason;
}

QString HomePageState::noUpdateMessage()
{
    return u"No existen actualizaciones disponibles"_s;
}

void HomePageState::buildPage()
{
    if (m_currentPage == DisplaysDestination)
        m_displaysPage = new DisplaysPageState(m_context, this);
    else if (m_currentPage == HistoryDestination)
        m_historyPage = new HistoryPageState(m_context, this);
    else
        m_printerPage = new PrinterPageState(m_context, this);
}

// Every page is deleted once the event loop is back, so that their views go first; the
// displays screen stops its pollers at once.
void HomePageState::discardPage()
{
    if (m_displaysPage)
        m_displaysPage->dispose();
    if (m_printerPage)
        m_printerPage->deleteLater();
    if (m_historyPage)
        m_historyPage->dispose();
    m_historyPage = nullptr;
    m_displaysPage = nullptr;
    m_printerPage = nullptr;
}

QCoro::Task<> HomePageState::_loadVersion(VersionSource versionSource)
{
    QPointer<HomePageState> self(this);
    const QString version = co_await versionSource();
    if (!stillShown(self))
        co_return;
    m_versionText = version;
    Q_EMIT versionTextChanged();
}

QCoro::Task<> HomePageState::_checkForUpdates()
{
    QPointer<HomePageState> self(this);
    const std::optional<UpdateInfo> update =
        co_await UpdateService::checkForUpdates(m_context.backend);
    if (!stillShown(self))
        co_return;
    if (update)
        Q_EMIT updateAvailable(update->version, update->url, update->notes);
    else
        Q_EMIT noUpdateFound();
}

QCoro::Task<> HomePageState::_logout()
{
    QPointer<HomePageState> self(this);
    const ScreenContext context = m_context;
    // Both removals finish even when the screen goes meanwhile: logout forgets the credentials.
    co_await context.preferences.remove(RememberedKeys::savedEmail);
    co_await context.credentials.remove(RememberedKeys::savedPassword);
    if (!stillShown(self))
        co_return;
    // The sign-in state keeps the previous user until the next sign-in replaces it.
    context.navigator.showLoginPage();
}

// The bundle is finished and announced even when the screen goes meanwhile: everything it reads
// belongs to the root and main(), and the toast to the root's overlay.
QCoro::Task<> HomePageState::_exportDiagnostics(QString path)
{
    QPointer<HomePageState> self(this);
    const ScreenContext context = m_context;
    DiagnosticsSources sources{context.pipeline,
                               context.printing,
                               context.backend.settings(),
                               QCoreApplication::applicationVersion(),
                               defaultLogFilePath(),
                               SettingsPreferencesStore::location(),
                               QDateTime::currentDateTime()};
    const std::weak_ptr<const void> rootAlive = context.loadingOverlay.lifetime();
    auto saving = DiagnosticsBundle::save(sources, path);
    const Result<void, Problem> saved = co_await std::move(saving);
    if (rootAlive.expired())
        co_return;
    if (saved) {
        if (logger)
            logger->info(u"Diagnostics bundle saved to "_s + path);
        context.loadingOverlay.showSuccessToast(diagnosticsSavedMessage(path));
    } else {
        const QString &failure = saved.failure().message();
        if (logger)
            logger->error(u"Diagnostics bundle not saved to "_s + path + u": "_s + failure);
        context.loadingOverlay.showErrorToast(diagnosticsFailedMessage(failure));
    }
    if (!self)
        co_return;
    m_exportingDiagnostics = false;
    Q_EMIT exportingDiagnosticsChanged();
}

NetworkPrintersState *HomePageState::openNetworkPrinters()
{
    delete m_networkPrinters;
    m_networkPrinters = new NetworkPrintersState(m_context.preferences, m_context.printing, this);
    return m_networkPrinters;
}

} // namespace quelmora
