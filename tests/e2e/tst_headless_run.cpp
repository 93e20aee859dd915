// The executable's run without a window (--headless) as a service starts it: no display
// server, no Wayland, no session bus, the password in a file. Against the demo backend and the
// private CUPS scheduler of tools/with-cups, with the counter set up in the same preferences
// store the window uses.
#include "backend_endpoints.h"
#include "cups_test_queues.h"
#include "demo_backend_process.h"
#include "private_home.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"
#include "test_certificates.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

// Both ids come back as text in the checks: 7 is the number in "Mostrador (7)" of the --status
// listing and in the polled path /displays/7/manage_printing.
constexpr qint64 mostrador = 7;
constexpr qint64 panaderiaCentro = 1;
// Also searched for in the run's output and log file, so it has to be text that would not turn up
// there for another reason.
const QString password = u"demo1234"_s;

} // namespace

// One headless child at a time lives in m_program, and slots run in the order they are declared.
// The printing test comes first and needs the demo's ticket still waiting. The later tests need no
// run left over, which stopWithSigterm and cleanup see to.
class TestHeadlessRun : public QObject
{
    Q_OBJECT

private:
    // Declared first so that it is destroyed last: the private home and the password files outlive
    // the backend and program processes that may use them.
    QTemporaryDir m_dir;
    DemoBackendProcess m_backend;
    QProcess m_program;
    // What the current run has said so far. Reading a QProcess drains it, so output() gathers the
    // pieces here.
    QString m_output;

    [[nodiscard]] QString passwordFile() const { return m_dir.filePath(u"password"_s); }
    [[nodiscard]] static QString documents() { return QDir::home().filePath(u"Documents"_s); }

    // The password is followed by a newline, as an editor would leave it, so the run has to cope
    // with one. Permissions are set explicitly because those of a new file depend on the umask.
    // The sets used here all keep WriteOwner, which lets the next data row open and truncate the
    // same file.
    static void writePasswordFile(const QString &path, QFileDevice::Permissions permissions)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write((password + u'\n').toUtf8()) > 0);
        file.close();
        QVERIFY(file.setPermissions(permissions));
    }

    // The environment of a service: none of the desktop's.
    [[nodiscard]] static QProcessEnvironment serviceEnvironment()
    {
        // Starts from the test's own environment, not an empty one, so that what the test process
        // has set reaches the child too.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s,
                                    u"DBUS_SESSION_BUS_ADDRESS"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        // Has to name the directory logFileText() reads, or the log would be looked for in the
        // wrong place.
        environment.insert(u"XDG_DOCUMENTS_DIR"_s, documents());
        // The poller's requests, as the marker that the run has polled.
        environment.insert(u"QT_LOGGING_RULES"_s, u"quelmora.net.debug=true"_s);
        return environment;
    }

    // Returns once the process exists, not once it is polling, so callers wait for an effect such
    // as a printed file, a poll or the exit. Without extra arguments the run gets no
    // --password-file, which refusesToRunWithoutAPassword relies on.
    void startHeadless(const QStringList &extra = {})
    {
        // Without this, pollsSeen() after a restart would count the first run's requests and be
        // satisfied at once.
        m_output.clear();
        m_program.setProcessEnvironment(serviceEnvironment());
        // readAll() reads standard output by default; merging brings in what the run writes to
        // standard error.
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        const EndpointSettings endpoints = backendEndpointsAt(m_backend.origin());
        m_program.start(QString::fromUtf8(PROGRAM),
                        QStringList{u"--headless"_s, u"--api-base"_s, endpoints.apiBase,
                                    u"--admin-base"_s, endpoints.adminBase, u"--update-url"_s,
                                    endpoints.updateManifestUrl, u"--ca-file"_s,
                                    TestCertificates::instance().caFile()} +
                            extra);
        QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    }

    [[nodiscard]] QString output()
    {
        m_output += QString::fromUtf8(m_program.readAll());
        return m_output;
    }

    // The display's list asked for, as the run's net traces tell it.
    [[nodiscard]] int pollsSeen()
    {
        return int(output().count(u"/displays/%1/manage_printing"_s.arg(mostrador)));
    }

    void stopWithSigterm()
    {
        // Sends SIGTERM. A process that left it to the default action would die by the signal and
        // be reported as CrashExit, so NormalExit with code 0 shows that the run handled it and
        // ended by itself.
        m_program.terminate();
        QVERIFY2(m_program.waitForFinished(20000), qPrintable(output()));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 0);
    }

    // --status from another process of the same user: one line per display of the shop.
    void checkStatusLists()
    {
        // Given neither endpoints nor a password, unlike the run it asks about.
        QProcess status;
        status.setProcessEnvironment(serviceEnvironment());
        status.start(QString::fromUtf8(PROGRAM), {u"--status"_s});
        QVERIFY(status.waitForFinished(20000));
        const QString said = QString::fromUtf8(status.readAllStandardOutput());
        QCOMPARE(status.exitCode(), 0);
        const QStringList lines = said.split(u'\n', Qt::SkipEmptyParts);
        // Mostrador has the printer initTestCase remembered for display 7; nothing was remembered
        // for Cocina, hence "ninguna".
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(u"Mostrador (7): impresora "_s), qPrintable(said));
        QVERIFY2(lines.at(0).contains(CupsTestQueues::a4), qPrintable(said));
        QVERIFY2(lines.at(1).startsWith(u"Cocina (8): impresora ninguna"_s), qPrintable(said));
    }

    // A second run, without a window or with one, finds the headless one, says so and ends.
    void checkLaterStartsSaySo()
    {
        const EndpointSettings endpoints = backendEndpointsAt(m_backend.origin());
        // The windowed start gets the offscreen platform because serviceEnvironment() has taken
        // the display away. If it opened its window instead of giving way, it would not end and
        // the wait would run out.
        for (const bool windowed : {false, true}) {
            QProcess later;
            QProcessEnvironment environment = serviceEnvironment();
            if (windowed)
                environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
            later.setProcessEnvironment(environment);
            QStringList arguments{u"--api-base"_s, endpoints.apiBase, u"--ca-file"_s,
                                  TestCertificates::instance().caFile()};
            if (!windowed)
                arguments << u"--headless"_s << u"--password-file"_s << passwordFile();
            later.start(QString::fromUtf8(PROGRAM), arguments);
            QVERIFY(later.waitForFinished(20000));
            QCOMPARE(later.exitCode(), 0);
            const QString said = QString::fromUtf8(later.readAllStandardError());
            QVERIFY2(said.contains(u"ya se está ejecutando sin ventana"_s), qPrintable(said));
        }
        // The later starts must leave the first run alive.
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    // An unreadable file gives an empty string, in which no password would be found either. That
    // is why the caller first checks for the line logged at the start.
    [[nodiscard]] static QString logFileText()
    {
        QFile file(QDir(documents()).filePath(u"quelmora_dranvel.log"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY2(CupsTestQueues::available(&whyNot), qPrintable(whyNot));
        QVERIFY(m_dir.isValid());
        // Comes before documents() and the preferences store are used, since both depend on the
        // home directory.
        QVERIFY(usePrivateHomeAt(m_dir.filePath(u"home"_s)));
        QVERIFY(QDir().mkpath(documents()));
        // The platform goes on listing the ticket as waiting long after its download.
        QVERIFY2(m_backend.start({u"--interval-ms"_s, u"3600000"_s, u"--printed-delay-ms"_s,
                                  u"3600000"_s, u"--manifest-version"_s, u"0.0.1"_s}),
                 qPrintable(m_backend.error()));
        // Set up as the window leaves it: e-mail, shop and the display's printer remembered.
        SettingsPreferencesStore preferences;
        // Each write is waited for, so the settings are stored before any run starts.
        QVERIFY(QCoro::waitFor(
            preferences.writeString(RememberedKeys::savedEmail, u"demo@quelmora.test"_s)));
        QVERIFY(QCoro::waitFor(preferences.writeInt(RememberedKeys::savedShopId, panaderiaCentro)));
        QVERIFY(QCoro::waitFor(preferences.writeString(RememberedKeys::printerDisplay(mostrador),
                                                       CupsTestQueues::a4)));
    }

    // Runs after each test function and each data row, failed ones included. A run left alive
    // would make the next start give way to it.
    void cleanup()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    void printsOnceAndNotAgainAfterSigtermAndRestart()
    {
        // Drops earlier prints, so that the counts of one file below are this test's own.
        CupsTestQueues::clearOutput();
        const QList<qint64> waiting = m_backend.printingsWithStatus(mostrador, u"to_print"_s);
        QCOMPARE(waiting.size(), 1);
        const qint64 ticket = waiting.first();
        writePasswordFile(passwordFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        startHeadless({u"--password-file"_s, passwordFile()});
        QTRY_COMPARE_WITH_TIMEOUT(CupsTestQueues::printedFiles(CupsTestQueues::a4).size(), 1,
                                  60000);
        QVERIFY(CupsTestQueues::textOf(CupsTestQueues::printedFiles(CupsTestQueues::a4).first())
                    .contains(u"Ticket %1"_s.arg(ticket)));
        checkStatusLists();
        checkLaterStartsSaySo();
        stopWithSigterm();
        QVERIFY2(output().contains(u"Servidor de impresiones detenido"_s), qPrintable(output()));

        // The backend still lists the ticket as waiting; the journal says it printed.
        startHeadless({u"--password-file"_s, passwordFile()});
        // The first request only shows that polling began; a second one gives the run time to act
        // on the first answer.
        QTRY_VERIFY2_WITH_TIMEOUT(pollsSeen() >= 2, qPrintable(output()), 60000);
        QVERIFY(m_backend.printingsWithStatus(mostrador, u"to_print"_s).contains(ticket));
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::a4).size(), 1);
        // Still one download: the ticket was not even fetched again, let alone printed.
        QCOMPARE(m_backend.downloadsOf(ticket), 1);
        stopWithSigterm();

        // The password is read, never written anywhere.
        QVERIFY(!output().contains(password));
        const QString log = logFileText();
        QVERIFY(log.contains(u"Servidor de impresiones iniciado sin ventana"_s));
        QVERIFY(!log.contains(password));
    }

    // Each row adds one bit to the owner's read and write: 0600 becomes 0640, 0620 and 0604.
    void refusesAPasswordFileOthersMayUse_data()
    {
        QTest::addColumn<QFileDevice::Permissions>("permissions");
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QTest::newRow("group may read") << (owner | QFileDevice::ReadGroup);
        QTest::newRow("group may write") << (owner | QFileDevice::WriteGroup);
        QTest::newRow("others may read") << (owner | QFileDevice::ReadOther);
    }

    void refusesAPasswordFileOthersMayUse()
    {
        QFETCH(QFileDevice::Permissions, permissions);
        const QString path = m_dir.filePath(u"shared-password"_s);
        writePasswordFile(path, permissions);
        startHeadless({u"--password-file"_s, path});
        QVERIFY(m_program.waitForFinished(20000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_program.exitCode(), 2);
        const QString said = output();
        QVERIFY2(said.contains(path), qPrintable(said));
        QVERIFY2(said.contains(u"chmod 600 "_s + path), qPrintable(said));
        QVERIFY(!said.contains(password));
    }

    void statusSaysWhenNothingRuns()
    {
        QProcess status;
        status.setProcessEnvironment(serviceEnvironment());
        status.start(QString::fromUtf8(PROGRAM), {u"--status"_s});
        QVERIFY(status.waitForFinished(20000));
        // Code 3 tells "nothing running" from the 0 of a listing, and the message goes to standard
        // error, while the listing goes to standard output.
        QCOMPARE(status.exitCode(), 3);
        QVERIFY(QString::fromUtf8(status.readAllStandardError()).contains(u"no está en marcha"_s));
    }

    void refusesToRunWithoutAPassword()
    {
        startHeadless();
        QVERIFY(m_program.waitForFinished(20000));
        // The same code as for a refused password file; the message names the option that is
        // needed.
        QCOMPARE(m_program.exitCode(), 2);
        QVERIFY2(output().contains(u"--password-file"_s), qPrintable(output()));
    }
};

// Creates a QCoreApplication, so the test process needs no display server either.
QTEST_GUILESS_MAIN(TestHeadlessRun)
#include "tst_headless_run.moc"
