// The program as it runs at the counter, for tests that stop it the hard way: the same
// composition as the executable, offscreen, taken by its states (not by clicks) to the display
// "Mostrador" of the demo's first shop with the printer named by --printer. It signs in with
// --email/--password unless the remembered credentials do. It writes "runner: ready" once the
// display's page has its printer and "runner: poll N" for each list the display's poller
// publishes afterwards. --poll-interval-ms shortens the displays' poll period.
// Like the program, it yields to a running instance (one line on standard error, status 0).
// "runner: loaded" says that the window exists. --start-hidden hides the window once loaded, as
// closing it to the tray does; "runner: window shown" follows when it comes back.
// For measurements: --shop picks another shop, --all-displays chooses the printer on every
// display of the shop and waits for each to publish a list ("runner: displays polled"),
// --log-lines logs that many lines first, and --destination then goes to that rail destination
// (0 "Impresora"), stops driving and writes "runner: settled": from then on the runner itself
// does nothing, and whatever runs is the program's own.
#include "logging/init_global_logger.h"
#include "logging/logger.h"
#include "logging/qt_message_route.h"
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
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <optional>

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

struct DriverOptions
{
    QString email;
    QString password;
    QString shop;
    QString printer;
    // The displays' poll period instead of the production one, when set.
    std::chrono::milliseconds pollInterval{0};
    bool allDisplays = false;
    // The rail destination to end on, once every driven display has published a list.
    std::optional<int> destination;
};

// One step towards the displays each time it is called. Without a destination it keeps
// stepping (a page made again is driven again); with one, it is done() once there.
class Driver
{
public:
    Driver(Program &program, DriverOptions options)
        : m_program(program)
        , m_options(std::move(options))
    {}

    [[nodiscard]] bool done() const { return m_settled; }

    void step()
    {
        if (m_settled)
            return;
        AppRoot &root = m_program.root();
        if (LoginPageState *login = root.loginPage()) {
            if (login->credentialsLoaded() && !m_submitted && login->email().isEmpty()) {
                m_submitted = true;
                login->setEmail(m_options.email);
                login->setPassword(m_options.password);
                login->_submit();
            }
            return;
        }
        HomePageState *home = root.homePage();
        if (!home)
            return;
        if (m_allPolled && m_options.destination) {
            settle(*home, *m_options.destination);
            return;
        }
        if (home->currentPage() != 1) {
            home->selectDestination(1);
            return;
        }
        DisplaysPageState *displays = home->displaysPage();
        if (!displays)
            return;
        if (m_options.pollInterval.count() > 0)
            displays->setPollInterval(m_options.pollInterval);
        ShopDropdownState *shops = displays->shopDropdown();
        const qsizetype shop = shops->labels().indexOf(m_options.shop);
        if (shop >= 0 && shops->currentIndex() != shop) {
            shops->choose(int(shop));
            return;
        }
        const int driven = m_options.allDisplays ? displays->tabs()->rowCount() : 1;
        if (displays->tabs()->rowCount() == 0)
            return;
        for (int row = 0; row < driven; ++row) {
            if (!choosePrinter(displays->tabs()->slotAt(row)))
                return;
        }
        if (m_watched.size() == driven)
            return;
        m_watched.clear();
        m_published.clear();
        for (int row = 0; row < driven; ++row)
            watch(displays->tabs()->slotAt(row).poller(), row == 0);
        say(u"ready"_s);
    }

private:
    // True once the display's page has the printer.
    bool choosePrinter(const DisplaySlot &slot)
    {
        PrinterDropdownState *printers = slot.page()->printerDropdown();
        const qsizetype printer = printers->labels().indexOf(m_options.printer);
        if (printer < 0)
            return false;
        if (printers->currentIndex() != printer)
            printers->choose(int(printer));
        return true;
    }

    void watch(PollerService *poller, bool counted)
    {
        m_watched.append(poller);
        if (m_options.pollInterval.count() > 0)
            poller->setPollInterval(m_options.pollInterval);
        QObject::connect(poller, &PollerService::rowsChanged, poller, [this, poller, counted] {
            if (counted)
                say(u"poll "_s + QString::number(++m_polls));
            m_published.insert(poller);
            if (!m_allPolled && m_published.size() == m_watched.size()) {
                m_allPolled = true;
                say(u"displays polled"_s);
            }
        });
    }

    void settle(HomePageState &home, int destination)
    {
        home.selectDestination(destination);
        m_settled = true;
        say(u"settled"_s);
    }

    Program &m_program;
    const DriverOptions m_options;
    bool m_submitted = false;
    QList<QPointer<PollerService>> m_watched;
    QSet<PollerService *> m_published;
    bool m_allPolled = false;
    bool m_settled = false;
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
                       {u"start-hidden"_s, u"Hide the window once loaded."_s},
                       {u"all-displays"_s, u"Choose the printer on every display."_s},
                       {u"log-lines"_s, u"Lines to log before signing in."_s, u"count"_s},
                       {u"destination"_s, u"Rail destination to end on."_s, u"index"_s}});
    parser.process(app);
    const auto endpoints =
        EndpointSettings::resolve(parser, QProcessEnvironment::systemEnvironment());
    if (!endpoints) {
        say(u"bad configuration: "_s + endpoints.failure().message());
        return 1;
    }
    SingleInstance instance;
    if (instance.yieldsToRunningInstance())
        return 0;
    if (const auto logging = initGlobalLoggerAndWait(); !logging) {
        say(u"no logger: "_s + logging.failure().message());
        return 1;
    }
    routeQtMessagesTo(*logger);

    const int logLines = parser.value(u"log-lines"_s).toInt();
    for (int line = 1; line <= logLines; ++line)
        logger->info(u"Runner log line %1 of %2"_s.arg(line).arg(logLines));

    Program program(*endpoints);
    if (const auto journal = program.openJournal(); !journal)
        say(u"journal in memory: "_s + journal.failure().message());
    if (const auto loaded = program.load(); !loaded) {
        say(u"no window: "_s + loaded.failure().message());
        return 1;
    }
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
    DriverOptions options;
    options.email = parser.value(u"email"_s);
    options.password = parser.value(u"password"_s);
    options.shop = parser.value(u"shop"_s);
    options.printer = parser.value(u"printer"_s);
    options.pollInterval =
        std::chrono::milliseconds(parser.value(u"poll-interval-ms"_s).toLongLong());
    options.allDisplays = parser.isSet(u"all-displays"_s);
    if (parser.isSet(u"destination"_s))
        options.destination = parser.value(u"destination"_s).toInt();
    Driver driver(program, std::move(options));
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, &steps, [&driver, &steps] {
        driver.step();
        // Once there, the runner's own timer is no longer part of what runs.
        if (driver.done())
            steps.stop();
    });
    steps.start(50);
    return QApplication::exec();
}
