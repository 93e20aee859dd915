// The whole program at the counter: the real root view over the real stores (settings file and
// Secret Service keyring), printing through a CUPS scheduler with a PDF queue, against the demo
// backend running as its own process. The test drives the views as an operator would, by
// clicking the items the window shows.
#include "cups_test_queues.h"
#include "logging/init_global_logger.h"
#include "program.h"
#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"
#include "task_wait.h"
#include "test_certificates.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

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

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestProgramEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QProcess m_backend;
    QString m_origin;
    QString m_backendLog;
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

    // The printings the demo lists for a display with that status.
    [[nodiscard]] QList<qint64> printingsWithStatus(qint64 displayId, const QString &status)
    {
        QList<qint64> ids;
        QProcess curl;
        curl.start(u"curl"_s, {u"-s"_s, u"--cacert"_s, TestCertificates::instance().caFile(),
                               m_origin + u"/api/v1/displays/%1/manage_printing"_s.arg(displayId)});
        curl.waitForFinished(20000);
        // Rows read [date, order, amount, customer, status, id].
        static const QRegularExpression row(u"\"([a-z_]+)\",(\\d+)\\]"_s);
        for (const auto &match : row.globalMatch(QString::fromUtf8(curl.readAllStandardOutput()))) {
            if (match.captured(1) == status)
                ids.append(match.captured(2).toLongLong());
        }
        return ids;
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

    [[nodiscard]] int downloadsOf(qint64 printingId)
    {
        m_backendLog += QString::fromUtf8(m_backend.readAllStandardOutput());
        return int(m_backendLog.count(u"ticket of printing %1 "_s.arg(printingId)));
    }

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
        QVERIFY(m_dir.isValid());
        const QString cert = m_dir.filePath(u"server.pem"_s);
        const QString key = m_dir.filePath(u"server.key"_s);
        QVERIFY(writeFile(cert, certificates.trustedServer().certificate.toPem()));
        QVERIFY(writeFile(key, certificates.trustedServer().key.toPem()));

        // No new orders while the test runs, and no update to offer; a downloaded ticket is
        // listed as printed shortly afterwards, as the platform does.
        m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_backend.start(QString::fromUtf8(DEMO_BACKEND),
                        {u"--port"_s, u"0"_s, u"--cert"_s, cert, u"--key"_s, key,
                         u"--interval-ms"_s, u"3600000"_s, u"--printed-delay-ms"_s, u"1500"_s,
                         u"--manifest-version"_s, u"0.0.1"_s});
        QVERIFY2(m_backend.waitForStarted(), qPrintable(m_backend.errorString()));
        while (!m_backend.canReadLine())
            QVERIFY(m_backend.waitForReadyRead(20000));
        const QString first = QString::fromUtf8(m_backend.readLine()).trimmed();
        QVERIFY2(first.startsWith(u"listening on "_s), qPrintable(first));
        m_origin = first.mid(u"listening on "_s.size());

        Program::configureApplication();
        const QString loggerFailure = initGlobalLoggerAndWait();
        QVERIFY2(loggerFailure.isEmpty(), qPrintable(loggerFailure));
        EndpointSettings endpoints;
        endpoints.apiBase = m_origin + u"/api/v1"_s;
        endpoints.adminBase = m_origin + u"/admin"_s;
        endpoints.updateManifestUrl = m_origin + u"/assets/apps/latest.json"_s;
        endpoints.extraCaCertificates = {certificates.ca()};
        m_program = std::make_unique<Program>(endpoints);
        QVERIFY(m_program->load());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void cleanupTestCase()
    {
        m_program.reset();
        m_backend.kill();
        m_backend.waitForFinished();
    }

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
        // Two polls of the new page's poller: the first fills its table.
        QTRY_VERIFY_WITH_TIMEOUT(shown(u"displayPage"_s)->property("count").toInt() > 0,
                                 printTimeout);
        saveScreenshotIfAsked();
        QTest::qWait(11000);

        const QMultiHash<qint64, QString> tickets = printedTickets();
        for (qint64 id : tickets.uniqueKeys())
            QVERIFY2(tickets.count(id) == 1, qPrintable(u"ticket %1 printed twice"_s.arg(id)));
        QCOMPARE(tickets.size(), 1);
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
