// The program killed with SIGKILL in the middle of a print and started again: the ticket whose
// job CUPS already holds comes out once, and the restarted program does not download or send it
// again although the backend still lists it as waiting. Runs the program's own composition as a
// separate process (program_runner) against the demo backend, the private CUPS scheduler of
// tools/with-cups and the keyring of tools/with-keyring.
#include "backend_endpoints.h"
#include "cups_test_queues.h"
#include "demo_backend_process.h"
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString pausedPrinterName = u"Impresora de prueba en pausa"_s;
constexpr qint64 mostrador = 7;

} // namespace

class TestProgramRestart : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoBackendProcess m_backend;
    QProcess m_program;
    QString m_programOutput;

    [[nodiscard]] QString home() const { return m_dir.filePath(u"home"_s); }
    [[nodiscard]] QString journalPath() const
    {
        return home() + u"/.local/share/Quelmora/quelmora-print-server/print_journal.sqlite"_s;
    }

    void startProgram()
    {
        const QString origin = m_backend.origin();
        m_programOutput.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home());
        environment.insert(u"XDG_CONFIG_HOME"_s, home() + u"/.config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home() + u"/.local/share"_s);
        environment.insert(u"XDG_DOCUMENTS_DIR"_s, home() + u"/Documents"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        const quelmora::EndpointSettings endpoints = backendEndpointsAt(origin);
        m_program.start(QString::fromUtf8(PROGRAM_RUNNER),
                        {u"--api-base"_s, endpoints.apiBase, u"--admin-base"_s, endpoints.adminBase,
                         u"--update-url"_s, endpoints.updateManifestUrl, u"--ca-file"_s,
                         TestCertificates::instance().caFile(), u"--email"_s,
                         u"demo@quelmora.test"_s, u"--password"_s, u"demo1234"_s, u"--shop"_s,
                         u"Panadería Centro"_s, u"--printer"_s, pausedPrinterName,
                         u"--poll-interval-ms"_s, u"300"_s});
        QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    }

    // The runner's own lines ("ready", "poll N") so far.
    [[nodiscard]] QStringList runnerLines()
    {
        m_programOutput += QString::fromUtf8(m_program.readAll());
        QStringList lines;
        for (const QString &line : m_programOutput.split(u'\n')) {
            if (line.startsWith(u"runner: "_s))
                lines.append(line.mid(8).trimmed());
        }
        return lines;
    }

    [[nodiscard]] int pollsSeen() { return int(runnerLines().filter(u"poll "_s).size()); }

    // The journal's automatic record of the printing, read from the file as another process
    // sees it: its state and job id.
    [[nodiscard]] std::pair<QString, int> journaled(qint64 printingId) const
    {
        std::pair<QString, int> found;
        {
            QSqlDatabase journal = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"observer"_s);
            journal.setDatabaseName(journalPath());
            journal.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
            if (QFile::exists(journalPath()) && journal.open()) {
                QSqlQuery query(journal);
                query.prepare(u"SELECT state, job_id FROM prints WHERE kind = 'automatic' AND "
                              "display_id = ? AND printing_id = ?"_s);
                query.addBindValue(mostrador);
                query.addBindValue(printingId);
                if (query.exec() && query.next())
                    found = {query.value(0).toString(), query.value(1).toInt()};
            }
        }
        QSqlDatabase::removeDatabase(u"observer"_s);
        return found;
    }

    [[nodiscard]] QList<qint64> waitingPrintings()
    {
        return m_backend.printingsWithStatus(mostrador, u"to_print"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY2(CupsTestQueues::available(&whyNot), qPrintable(whyNot));
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(home() + u"/Documents"_s));
        // The platform goes on listing the ticket as waiting long after its download.
        QVERIFY2(m_backend.start({u"--interval-ms"_s, u"3600000"_s, u"--printed-delay-ms"_s,
                                  u"3600000"_s, u"--manifest-version"_s, u"0.0.1"_s}),
                 qPrintable(m_backend.error()));
    }

    void cleanupTestCase()
    {
        m_program.kill();
        m_program.waitForFinished();
        CupsTestQueues::runTool(u"cancel"_s, {u"-a"_s, CupsTestQueues::paused});
        CupsTestQueues::runTool(u"cupsdisable"_s, {CupsTestQueues::paused});
    }

    void killedMidPrintPrintsOnceAfterTheRestart()
    {
        CupsTestQueues::clearOutput();
        const QList<qint64> waiting = waitingPrintings();
        QCOMPARE(waiting.size(), 1);
        const qint64 ticket = waiting.first();

        // First run: the ticket is downloaded and its job waits in the paused queue.
        startProgram();
        QTRY_VERIFY2_WITH_TIMEOUT(journaled(ticket).first == u"queued"_s,
                                  qPrintable(m_programOutput), 60000);
        const int jobId = journaled(ticket).second;
        QVERIFY(jobId > 0);
        m_program.kill();
        QVERIFY(m_program.waitForFinished());
        QCOMPARE(m_program.exitStatus(), QProcess::CrashExit);

        // Second run: it signs in by itself, follows the job and polls the still waiting ticket.
        startProgram();
        QTRY_VERIFY2_WITH_TIMEOUT(pollsSeen() >= 3, qPrintable(m_programOutput), 60000);
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::paused).size(), 0);
        QCOMPARE(CupsTestQueues::runTool(u"cupsenable"_s, {CupsTestQueues::paused}), 0);

        QTRY_COMPARE_WITH_TIMEOUT(CupsTestQueues::printedFiles(CupsTestQueues::paused).size(), 1,
                                  60000);
        QTRY_COMPARE_WITH_TIMEOUT(journaled(ticket).first, u"printed"_s, 60000);
        QCOMPARE(journaled(ticket).second, jobId);
        const int polls = pollsSeen();
        QTRY_VERIFY_WITH_TIMEOUT(pollsSeen() >= polls + 3, 60000);
        QVERIFY(waitingPrintings().contains(ticket));
        QCOMPARE(CupsTestQueues::printedFiles(CupsTestQueues::paused).size(), 1);
        QCOMPARE(m_backend.downloadsOf(ticket), 1);
        const QString text =
            CupsTestQueues::textOf(CupsTestQueues::printedFiles(CupsTestQueues::paused).first());
        QVERIFY(text.contains(u"Ticket %1"_s.arg(ticket)));
    }
};

QTEST_GUILESS_MAIN(TestProgramRestart)
#include "tst_program_restart.moc"
