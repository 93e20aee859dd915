#pragma once

#include "state/displays_page_state.h"
#include "state/history_page_state.h"
#include "state/mini_log_console_state.h"
#include "state/network_printers_state.h"
#include "state/printer_page_state.h"
#include "state/screen_context.h"
#include "state/screen_state.h"
#include "stores/system_autostart.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class TestHomePageState;

namespace quelmora {

// The signed-in operator's workspace: a rail that switches the content area between the printer
// test page, the displays screen and the print history, the update check, logout, the program's
// version, and the log console under the content for the whole life of the screen.
//
// The content area owns exactly one page. Switching destination disposes the page shown with
// everything it owns (on the displays screen: every poller) and builds the other one anew.
class HomePageState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application root")
    Q_PROPERTY(int currentPage READ currentPage WRITE selectDestination NOTIFY currentPageChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)
    // Exactly one of these is set, the one for currentPage.
    Q_PROPERTY(PrinterPageState *printerPage READ printerPage NOTIFY currentPageChanged)
    Q_PROPERTY(DisplaysPageState *displaysPage READ displaysPage NOTIFY currentPageChanged)
    Q_PROPERTY(HistoryPageState *historyPage READ historyPage NOTIFY currentPageChanged)
    Q_PROPERTY(MiniLogConsoleState *console READ console CONSTANT)
    // The menu entry "Iniciar con el sistema": whether the user's autostart entry exists.
    Q_PROPERTY(bool startsWithSystem READ startsWithSystem WRITE setStartsWithSystem NOTIFY
                   startsWithSystemChanged)
    // The menu entry "Exportar diagnóstico": a bundle is being written.
    Q_PROPERTY(
        bool exportingDiagnostics READ exportingDiagnostics NOTIFY exportingDiagnosticsChanged)

public:
    enum Destination { PrinterDestination = 0, DisplaysDestination = 1, HistoryDestination = 2 };
    Q_ENUM(Destination)

    // Yields the running program's version.
    using VersionSource = std::function<QCoro::Task<QString>()>;

    // Starts on the printer test page and starts loading the version from versionSource (the
    // application's version when none is given).
    explicit HomePageState(ScreenContext context, VersionSource versionSource = {},
                           QObject *parent = nullptr);
    ~HomePageState() override;

    [[nodiscard]] int currentPage() const { return m_currentPage; }
    [[nodiscard]] QString versionText() const { return m_versionText; }
    // The signed-in user's e-mail, or "Invitado" when nobody is signed in.
    [[nodiscard]] QString userEmail() const;
    [[nodiscard]] PrinterPageState *printerPage() const { return m_printerPage; }
    [[nodiscard]] DisplaysPageState *displaysPage() const { return m_displaysPage; }
    [[nodiscard]] HistoryPageState *historyPage() const { return m_historyPage; }
    [[nodiscard]] MiniLogConsoleState *console() const { return m_console; }
    [[nodiscard]] bool startsWithSystem() const { return m_autostart.exists(); }
    // Writes or removes the autostart entry; a failure is logged and the entry stays as it is.
    void setStartsWithSystem(bool enabled);

    // A destination of the rail: 0 the printer test page, 1 the displays screen, 2 the print
    // history. The page
    // shown stays when index is already current; other indexes are ignored.
    Q_INVOKABLE void selectDestination(int index);
    // The menu entry "Buscar actualizaciones".
    Q_INVOKABLE void checkForUpdates();
    // The menu entry "Cerrar sesión": forgets the remembered credentials, then returns to a
    // new login screen.
    Q_INVOKABLE void logout();

    [[nodiscard]] bool exportingDiagnostics() const { return m_exportingDiagnostics; }
    // Where the save dialog proposes the diagnostics bundle: the documents folder,
    // "quelmora-diagnostico-<yyyyMMdd-HHmmss>.zip".
    Q_INVOKABLE [[nodiscard]] QUrl suggestedDiagnosticsFile() const;
    // The folder of suggestedDiagnosticsFile().
    Q_INVOKABLE [[nodiscard]] QUrl suggestedDiagnosticsFolder() const;
    // The menu entry "Exportar diagnóstico", once a file is chosen: writes the bundle there
    // (see DiagnosticsBundle) without blocking the window; a toast says where it went or why
    // it failed. Ignored while a bundle is being written.
    Q_INVOKABLE void exportDiagnostics(const QUrl &file);
    // The dialog "Impresoras de red" of the menu: a new state each time it opens, the one
    // before it discarded.
    Q_INVOKABLE quelmora::NetworkPrintersState *openNetworkPrinters();

    [[nodiscard]] static QString noUpdateMessage();
    [[nodiscard]] static QString diagnosticsSavedMessage(const QString &path);
    [[nodiscard]] static QString diagnosticsFailedMessage(const QString &reason);

Q_SIGNALS:
    void currentPageChanged();
    void versionTextChanged();
    void userEmailChanged();
    void startsWithSystemChanged();
    void exportingDiagnosticsChanged();
    // The update check found nothing newer: a dialog says so.
    void noUpdateFound();
    // A newer version is published: the update dialog offers it.
    void updateAvailable(const QString &version, const QString &url, const QString &notes);

private:
    friend class ::TestHomePageState;

    QCoro::Task<> _loadVersion(VersionSource versionSource);
    QCoro::Task<> _checkForUpdates();
    QCoro::Task<> _logout();
    QCoro::Task<> _exportDiagnostics(QString path);
    void buildPage();
    void discardPage();

    ScreenContext m_context;
    int m_currentPage = PrinterDestination;
    QString m_versionText;
    MiniLogConsoleState *m_console = nullptr;
    SystemAutostart m_autostart;
    bool m_exportingDiagnostics = false;
    QPointer<PrinterPageState> m_printerPage;
    QPointer<DisplaysPageState> m_displaysPage;
    QPointer<HistoryPageState> m_historyPage;
    QPointer<NetworkPrintersState> m_networkPrinters;
};

} // namespace quelmora
