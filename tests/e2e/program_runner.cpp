// The program as it runs at the counter, for tests that stop it the hard way: the same
// composition as the executable, offscreen, taken by its states (not by clicks) to the display
// "Mostrador" of the demo's first shop with the printer named by --printer. It signs in with
// --email/--password unless the remembered credentials do. It writes "runner: ready" once the
// display's page has its printer and "runner: poll N" for each list the display's poller
// publishes afterwards. --poll-interval-ms shortens the displays' poll period.
// Like the program, it yields to a running instance (one line on standard error, status 0).
// "runner: loaded" says that the window exists. --start-hidden hides the window once loaded, as
// closing it to the tray does; "runner: window shown" follows when it comes back.
#include "logging/init_global_logger.h"
#include "net/endpoint_settings.h"
#include "program.h"
#include "services/poller_service.h"
#include "single_instance.h"
#include "state/display_page_state.h"
#include "state/display_slot.h"
#include "state/displays_page_state.h"
#include "state/home_page_state.h"
#include "state/login_page_state.h"
#include "state/printer_dropdown_state.h"
#include "state/shop_dropdown_state.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "runner: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// One step towards the display each time it is called; nothing once there.
class Driver
{
public:
    Driver(Program &program, QString email, QString password, QString shop, QString printer,
           std::chrono::milliseconds pollInterval)
        : m_program(program)
        , m_email(std::move(email))
        , m_password(std::move(password))
        , m_shop(std::move(shop))
        , m_printer(std::move(printer))
        , m_pollInterval(pollInterval)
    {}

    void step()
    {
        AppRoot &root = m_program.root();
        if (LoginPageState *login = root.loginPage()) {
            if (login->credentialsLoaded() && !m_submitted && login->email().isEmpty()) {
                m_submitted = true;
                login->setEmail(m_email);
                login->setPassword(m_password);
                login->_submit();
            }
            return;
        }
        HomePageState *home = root.homePage();
        if (!home)
            return;
        if (home->currentPage() != 1) {
            home->selectDestination(1);
            return;
        }
        DisplaysPageState *displays = home->displaysPage();
        if (!displays)
            return;
        if (m_pollInterval.count() > 0)
            displays->setPollInterval(m_pollInterval);
        ShopDropdownState *shops = displays->shopDropdown();
        const qsizetype shop = shops->labels().indexOf(m_shop);
        if (shop >= 0 && shops->currentIndex() != shop) {
            shops->choose(int(shop));
            return;
        }
        if (displays->tabs()->rowCount() == 0)
            return;
        const DisplaySlot &slot = displays->tabs()->slotAt(0);
        PrinterDropdownState *printers = slot.page()->printerDropdown();
        const qsizetype printer = printers->labels().indexOf(m_printer);
        if (printer < 0)
            return;
        if (printers->currentIndex() != printer)
            printers->choose(int(printer));
        if (m_watched != slot.poller()) {
            m_watched = slot.poller();
            if (m_pollInterval.count() > 0)
                m_watched->setPollInterval(m_pollInterval);
            say(u"ready"_s);
            QObject::connect(m_watched, &PollerService::rowsChanged, m_watched,
                             [this] { say(u"poll "_s + QString::number(++m_polls)); });
        }
    }

private:
    Program &m_program;
    const QString m_email;
    const QString m_password;
    const QString m_shop;
    const QString m_printer;
    // The displays' poll period instead of the production one, when set.
    const std::chrono::milliseconds m_pollInterval;
    bool m_submitted = false;
    QPointer<PollerService> m_watched;
    int m_polls = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::configureApplication();

    QCommandLineParser parser;
    EndpointSettings::addOptions(parser);
    parser.addOptions({{u"email"_s, u"Account e-mail."_s, u"address"_s},
                       {u"password"_s, u"Account password."_s, u"text"_s},
                       {u"shop"_s, u"Shop to choose."_s, u"name"_s},
                       {u"printer"_s, u"Printer to choose for the display."_s, u"name"_s},
                       {u"poll-interval-ms"_s, u"The displays' poll period."_s, u"ms"_s},
                       {u"start-hidden"_s, u"Hide the window once loaded."_s}});
    parser.process(app);
    const EndpointSettings endpoints =
        EndpointSettings::resolve(parser, QProcessEnvironment::systemEnvironment());
    SingleInstance instance;
    if (instance.yieldsToRunningInstance())
        return 0;
    if (const QString failure = initGlobalLoggerAndWait(); !failure.isEmpty()) {
        say(u"no logger: "_s + failure);
        return 1;
    }

    Program program(endpoints);
    if (!program.load())
        return 1;
    QObject::connect(&instance, &SingleInstance::showRequested, &instance,
                     [&program] { program.showAndRaise(); });
    QQuickWindow *window = program.window();
    say(u"loaded"_s);
    if (parser.isSet(u"start-hidden"_s)) {
        window->hide();
        say(u"window hidden"_s);
    }
    QObject::connect(window, &QWindow::visibleChanged, window, [](bool visible) {
        if (visible)
            say(u"window shown"_s);
    });
    Driver driver(program, parser.value(u"email"_s), parser.value(u"password"_s),
                  parser.value(u"shop"_s), parser.value(u"printer"_s),
                  std::chrono::milliseconds(parser.value(u"poll-interval-ms"_s).toLongLong()));
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &steps, [&driver] { driver.step(); });
    steps.start(50);
    return QApplication::exec();
}
