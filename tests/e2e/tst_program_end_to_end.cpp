// The whole program at the counter: the real root view over the real stores (settings file and
// Secret Service keyring), printing through a CUPS scheduler with a PDF queue, against the demo
// backend running as its own process. The test drives the views as an operator would, by
// clicking the items the window shows.
#include "backend_endpoints.h"
#include "cups_test_queues.h"
#include "demo_backend_process.h"
#include "drawn_texts.h"
#include "logging/init_global_logger.h"
#include "problem_text.h"
#include "program.h"
#include "state/display_health_state.h"
#include "state/display_page_state.h"
#include "state/displays_page_state.h"
#include "state/home_page_state.h"
#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"
#include "task_wait.h"
#include "test_certificates.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using TestSupport::drawnTexts;
using namespace Qt::StringLiterals;
using namespace quelmora;
using TestSupport::waitForTask;

namespace {

// The demo's account, its first shop, and that shop's first display, which the demo seeds with
// one order waiting to be printed.
const QString email = u"demo@quelmora.test"_s;
const QString password = u"demo1234"_s;
const QString shopName = u"Panadería Centro"_s;
const QString printerName = u"Impresora de prueba A4"_s;
// Polls come every 10 seconds; a ticket needs one poll, a download and a print.
constexpr int printTimeout = 60000;

void collectItems(QQuickItem *root, QList<QQuickItem *> &items)
{
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

} // namespace

class TestProgramEndToEnd : public QObject
{
    Q_OBJECT

private:
    DemoBackendProcess m_backend;
    std::unique_ptr<Program> m_program;

    [[nodiscard]] QQuickWindow *window() const { return m_program->window(); }

    [[nodiscard]] QList<QQuickItem *> items() const
    {
        QList<QQuickItem *> all;
        collectItems(window()->contentItem(), all);
        return all;
    }

    // The visible item of that name, if exactly one is shown.
    [[nodiscard]] QQuickItem *shown(const QString &objectName) const
    {
        QQuickItem *found = nullptr;
        for (QQuickItem *item : items()) {
            if (item->objectName() == objectName && item->isVisible()) {
                if (found)
                    return nullptr;
                found = item;
            }
        }
        return found;
    }

    // The loading overlay takes the clicks while it is up, as it does for the operator.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_COMPARE_WITH_TIMEOUT(m_program->root().loadingOverlay()->phase(),
                                  LoadingOverlayState::Phase::Hidden, 20000);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Types into a text field as the operator does, key by key.
    void type(const QString &fieldName, const QString &text)
    {
        QQuickItem *field = shown(fieldName)->property("field").value<QQuickItem *>();
        QVERIFY(field);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        for (const char key : text.toLatin1())
            QTest::keyClick(window(), key);
        QTRY_COMPARE(field->property("text").toString(), text);
    }

    // What the login screen shows, for a sign-in that does not lead home.
    [[nodiscard]] QString signInState() const
    {
        QQuickItem *login = shown(u"loginPage"_s);
        if (!login)
            return u"no login screen shown"_s;
        const auto *state = login->property("pageState").value<QObject *>();
        return u"e-mail \"%1\", message \"%2\" / \"%3\", overlay \"%4\""_s.arg(
            state->property("email").toString(), state->property("emailMessage").toString(),
            state->property("passwordMessage").toString(),
            m_program->root().loadingOverlay()->text());
    }

    // Opens a drop-down and clicks its entry with that text.
    void choose(const QString &comboName, const QString &entry)
    {
        QTRY_VERIFY(shown(comboName));
        QQuickItem *combo = shown(comboName);
        QTRY_VERIFY(combo->property("count").toInt() > 0);
        click(combo);
        QQuickItem *target = nullptr;
        QTRY_VERIFY((target = visibleDelegateWithText(entry)) != nullptr);
        click(target);
        QTRY_COMPARE(combo->property("displayText").toString(), entry);
    }

    [[nodiscard]] QQuickItem *visibleDelegateWithText(const QString &text) const
    {
        for (QQuickItem *item : items()) {
            if (item->inherits("QQuickAbstractButton") && item->isVisible() &&
                item->property("text").toString() == text)
                return item;
        }
        return nullptr;
    }

    [[nodiscard]] QList<qint64> printingsWithStatus(qint64 displayId, const QString &status)
    {
        return m_backend.printingsWithStatus(displayId, status);
    }

    // The PDFs the queue has printed, by the printing id each ticket carries.
    [[nodiscard]] static QMultiHash<qint64, QString> printedTickets()
    {
        QMultiHash<qint64, QString> tickets;
        static const QRegularExpression marker(u"Ticket (\\d+)"_s);
        for (const QString &file : CupsTestQueues::printedFiles(CupsTestQueues::a4)) {
            const auto match = marker.match(CupsTestQueues::textOf(file));
            tickets.insert(match.hasMatch() ? match.captured(1).toLongLong() : -1, file);
        }
        return tickets;
    }

    [[nodiscard]] int downloadsOf(qint64 printingId) { return m_backend.downloadsOf(printingId); }

    // tools/screenshot names a file for a picture of the home screen with its displays.
    void saveScreenshotIfAsked()
    {
        const QString path = qEnvironmentVariable("QUELMORA_SCREENSHOT");
        if (path.isEmpty())
            return;
        QTRY_COMPARE(m_program->root().loadingOverlay()->phase(),
                     LoadingOverlayState::Phase::Hidden);
        QVERIFY2(window()->grabWindow().save(path), qPrintable(path));
    }

    // The state shown on each row of the history, top to bottom.
    [[nodiscard]] QStringList rowStates() const
    {
        QList<QQuickItem *> rows;
        for (QQuickItem *item : items()) {
            if (item->objectName() == u"historyRow"_s && item->isVisible())
                rows.append(item);
        }
        std::sort(rows.begin(), rows.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList states;
        for (QQuickItem *row : rows)
            states.append(drawnTexts(row).value(4));
        return states;
    }

    [[nodiscard]] DisplayPageState *firstDisplayPage() const
    {
        return m_program->root().homePage()->displaysPage()->tabs()->slotAt(0).page();
    }

    // The first part of a display's status line: the time of its last answered poll.
    [[nodiscard]] static QString lastPollOf(const DisplayHealthState *health)
    {
        return health->text().section(u" · "_s, 0, 0);
    }

    // tools/screenshot also names a file for a display page with a problem: its printer paused
    // while a ticket printed again by hand waits in it. The queue is emptied and resumed after.
    void saveHealthScreenshot(const QString &path)
    {
        const QString queue = CupsTestQueues::a4;
        QCOMPARE(CupsTestQueues::runTool(u"cupsdisable"_s, {queue}), 0);
        DisplayPageState *page = firstDisplayPage();
        QTRY_COMPARE_WITH_TIMEOUT(page->health()->printerProblem(), u"Impresora en pausa"_s,
                                  printTimeout);
        page->printPrinting(page->rows()->rows().first().id);
        QTRY_VERIFY_WITH_TIMEOUT(
            page->health()->text().endsWith(u" · Impresora en pausa · 1 impresión pendiente"_s),
            printTimeout);
        QTRY_VERIFY(shown(u"tabWarningIcon"_s));
        QTRY_COMPARE(m_program->root().loadingOverlay()->phase(),
                     LoadingOverlayState::Phase::Hidden);
        QVERIFY2(window()->grabWindow().save(path), qPrintable(path));
        CupsTestQueues::runTool(u"cancel"_s, {u"-a"_s, queue});
        QCOMPARE(CupsTestQueues::runTool(u"cupsenable"_s, {queue}), 0);
    }

    [[nodiscard]] QObject *displaysPageState() const
    {
        QQuickItem *page = shown(u"displaysPage"_s);
        return page ? page->property("pageState").value<QObject *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY2(CupsTestQueues::available(&whyNot), qPrintable(whyNot));
        CupsTestQueues::clearOutput();
        const TestCertificates &certificates = TestCertificates::instance();
        QVERIFY2(certificates.isValid(), qPrintable(certificates.error()));
        // No new orders while the test runs, and no update to offer; a downloaded ticket is
        // listed as printed shortly afterwards, as the platform does.
        QVERIFY2(m_backend.start({u"--interval-ms"_s, u"3600000"_s, u"--printed-delay-ms"_s,
                                  u"1500"_s, u"--manifest-version"_s, u"0.0.1"_s}),
                 qPrintable(m_backend.error()));
        const QString origin = m_backend.origin();

        Program::configureApplication();
        // Each run starts with an empty print journal, as a new installation does.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        VERIFY_OK(initGlobalLoggerAndWait());
        m_program = std::make_unique<Program>(backendEndpointsAt(origin));
        VERIFY_OK(m_program->openJournal());
        VERIFY_OK(m_program->load());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanupTestCase() { m_program.reset(); }

    void signsIn()
    {
        QTRY_VERIFY(shown(u"loginPage"_s));
        // The screen fills the fields from the remembered credentials first (none here); typing
        // before that read has come back would be overwritten.
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"loginPage"_s)
                                     ->property("pageState")
                                     .value<QObject *>()
                                     ->property("credentialsLoaded")
                                     .toBool(),
                                 20000);
        type(u"emailField"_s, email);
        type(u"passwordField"_s, password);
        click(shown(u"signInButton"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(shown(u"homePage"_s), qPrintable(signInState()), 20000);
        QCOMPARE(shown(u"railUserEmail"_s)->property("text").toString(), email);
        // The first page is the printer test page: nothing polls yet.
        QVERIFY(!shown(u"displaysPage"_s));
    }

    // The order the demo seeds as waiting on "Mostrador" is printed once, however many polls
    // list it before the platform reports it printed.
    void printsTheWaitingTicketOnce()
    {
        const QList<qint64> waiting = printingsWithStatus(7, u"to_print"_s);
        QCOMPARE(waiting.size(), 1);
        const qint64 ticket = waiting.first();

        click(shown(u"railDestination1"_s));
        QTRY_VERIFY(shown(u"displaysPage"_s));
        choose(u"shopDropdown"_s, shopName);
        QTRY_COMPARE(shown(u"displayTabs"_s)->property("count").toInt(), 2);
        choose(u"printerDropdown"_s, printerName);

        QTRY_COMPARE_WITH_TIMEOUT(printedTickets().count(ticket), 1, printTimeout);
        const QString pdf = printedTickets().value(ticket);
        QVERIFY(CupsTestQueues::textOf(pdf).contains(u"Orden"_s));
        QCOMPARE(CupsTestQueues::pageCountOf(pdf), 1);
        QTRY_COMPARE(printingsWithStatus(7, u"printed"_s).contains(ticket), true);
        QCOMPARE(downloadsOf(ticket), 1);
    }

    // Leaving "Displays" and coming back gives new pages and pollers; what the backend no
    // longer lists as waiting is not printed again.
    void returningToDisplaysPrintsNothingTwice()
    {
        QPointer<QObject> before = displaysPageState();
        QVERIFY(before);
        click(shown(u"railDestination0"_s));
        QTRY_VERIFY(!shown(u"displaysPage"_s));
        QTRY_VERIFY(before.isNull());

        click(shown(u"railDestination1"_s));
        QTRY_VERIFY(displaysPageState());
        // The shop and the printer chosen by hand come back by themselves.
        QTRY_COMPARE(shown(u"shopDropdown"_s)->property("displayText").toString(), shopName);
        QTRY_COMPARE(shown(u"displayTabs"_s)->property("count").toInt(), 2);
        QTRY_COMPARE(shown(u"printerDropdown"_s)->property("displayText").toString(), printerName);
        // Two polls of the new page's poller: the first fills its table, the second is told by
        // the time of the last poll moving on.
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"displayPage"_s)->property("count").toInt() > 0,
                                 printTimeout);
        DisplayHealthState *health = firstDisplayPage()->health();
        QTRY_VERIFY(lastPollOf(health).startsWith(u"Última consulta: "_s));
        const QString firstPoll = lastPollOf(health);
        saveScreenshotIfAsked();
        QTRY_VERIFY_WITH_TIMEOUT(lastPollOf(health).startsWith(u"Última consulta: "_s) &&
                                     lastPollOf(health) != firstPoll,
                                 printTimeout);

        const QMultiHash<qint64, QString> tickets = printedTickets();
        for (qint64 id : tickets.uniqueKeys())
            QVERIFY2(tickets.count(id) == 1, qPrintable(u"ticket %1 printed twice"_s.arg(id)));
        QCOMPARE(tickets.size(), 1);
    }

    // "Historial" lists the printed ticket with its display and printer; the row's button prints
    // it once more on the same queue, downloaded again, as a manual print of its own.
    void theHistoryReprintsThePrintedTicket()
    {
        const QList<qint64> printed = printedTickets().uniqueKeys();
        QCOMPARE(printed.size(), 1);
        const qint64 ticket = printed.first();
        click(shown(u"railDestination2"_s));
        QTRY_VERIFY(shown(u"historyPage"_s));
        QTRY_VERIFY(shown(u"historyRow"_s));
        // Date and time, display, order, printer, state and the button.
        QTRY_COMPARE(drawnTexts(shown(u"historyRow"_s)).value(1), u"Mostrador"_s);
        const QStringList cells = drawnTexts(shown(u"historyRow"_s));
        QCOMPARE(cells.size(), 6);
        QCOMPARE(cells.mid(3), QStringList({printerName, u"Impreso"_s, u"Imprimir de nuevo"_s}));

        click(shown(u"reprintButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(printedTickets().count(ticket), 2, printTimeout);
        QCOMPARE(printedTickets().size(), 2);
        QCOMPARE(downloadsOf(ticket), 2);
        QTRY_COMPARE(rowStates(), QStringList({u"Manual"_s, u"Impreso"_s}));
    }

    // tools/screenshot's picture of a display with a problem. It comes after the history, whose
    // rows it would change: the ticket it prints by hand is cancelled in the paused queue.
    void healthPictureIfAsked()
    {
        if (qEnvironmentVariableIsEmpty("QUELMORA_HEALTH_SCREENSHOT"))
            QSKIP("No picture of a display's health asked for");
        click(shown(u"railDestination1"_s));
        QTRY_VERIFY(shown(u"displaysPage"_s));
        QTRY_VERIFY(shown(u"printerDropdown"_s) &&
                    shown(u"printerDropdown"_s)->property("displayText").toString() == printerName);
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"displayPage"_s) &&
                                     shown(u"displayPage"_s)->property("count").toInt() > 0,
                                 printTimeout);
        saveHealthScreenshot(qEnvironmentVariable("QUELMORA_HEALTH_SCREENSHOT"));
    }

    void logoutForgetsTheCredentials()
    {
        click(shown(u"moreOptionsButton"_s));
        QTRY_VERIFY(shown(u"menuLogout"_s));
        click(shown(u"menuLogout"_s));
        QTRY_VERIFY(shown(u"loginPage"_s));
        QCOMPARE(shown(u"emailField"_s)->property("text").toString(), QString());

        SettingsPreferencesStore preferences;
        KeychainCredentialStore credentials;
        QCOMPARE(waitForTask(preferences.readString(RememberedKeys::savedEmail)), std::nullopt);
        QCOMPARE(waitForTask(credentials.read(RememberedKeys::savedPassword)), std::nullopt);
    }
};

QTEST_MAIN(TestProgramEndToEnd)
#include "tst_program_end_to_end.moc"
