#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>

namespace quelmora {

class AppRoot;
class DisplaysPageState;
class HomePageState;
class PreferencesStore;

// Takes the root's screens where an operator would take the window, with nobody at the
// counter: the login screen signs in by itself with the remembered credentials, the home screen
// is sent to the displays screen, which restores the remembered shop and loads its displays,
// and each display's page prints on its remembered printer. What the window would show (its
// toasts and messages, the displays' problems) goes to the log instead, and what an operator
// would try again by hand (signing in, loading the displays) is tried again after a pause.
class HeadlessDriver : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultRetryInterval{std::chrono::seconds(60)};
    // The longest a stop waits for a hand-over in progress.
    static constexpr std::chrono::milliseconds handOverGrace{std::chrono::seconds(5)};

    // The root and the store must outlive the driver.
    HeadlessDriver(AppRoot &root, PreferencesStore &preferences, QObject *parent = nullptr);

    void setRetryInterval(std::chrono::milliseconds interval);

    // Stops polling at once, then tells stopped() once no ticket is being handed over to its
    // printer (at most handOverGrace later). Later calls do nothing.
    void stop();

Q_SIGNALS:
    // Nothing can be done until the counter is set up (no e-mail remembered); why, in words.
    void cannotStart(const QString &why);
    void stopped();

private:
    void follow();
    void followHome(HomePageState *home);
    void followDisplays(DisplaysPageState *displays);
    void logOverlay();
    void retry();
    void finishStop();
    QCoro::Task<> _checkRememberedShop();
    QCoro::Task<> _checkRememberedPrinters();

    AppRoot &m_root;
    PreferencesStore &m_preferences;
    QPointer<HomePageState> m_home;
    QPointer<DisplaysPageState> m_displays;
    QTimer m_retry;
    QTimer m_grace;
    QString m_lastToast;
    // Displays already told to have no printer, so that each is told once.
    QSet<qint64> m_toldWithoutPrinter;
    bool m_toldAboutShop = false;
    bool m_toldCannotStart = false;
    bool m_stopping = false;
    bool m_stopped = false;
};

} // namespace quelmora
