// One instance per user login: a second start of the program hands over to the running one,
// which shows its window, and ends with status 0 before it opens anything; a lock left by a
// process that is gone does not stop a start. Runs the program's composition as separate
// processes (program_runner, and the real executable as the second start), offscreen, with a
// private runtime folder.
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

// A program process with its output kept.
class ProgramProcess
{
public:
    void start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
    }

    [[nodiscard]] QProcess &process() { return m_process; }

    // The runner's own lines so far ("loaded", "window shown", ...).
    [[nodiscard]] QStringList runnerLines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        QStringList lines;
        for (const QString &line : m_output.split(u'\n')) {
            if (line.startsWith(u"runner: "_s))
                lines.append(line.mid(8).trimmed());
        }
        return lines;
    }

    [[nodiscard]] QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }

    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_runtime;

    [[nodiscard]] QProcessEnvironment environment() const
    {
        const QString home = m_home->path();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home);
        environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        environment.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime->path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return environment;
    }

    // The runner, pointed at a closed local port: it stays on the login screen.
    void startRunner(ProgramProcess &runner, const QStringList &extra = {})
    {
        runner.start(QString::fromUtf8(PROGRAM_RUNNER),
                     QStringList{u"--api-base"_s, u"https://127.0.0.1:9/api/v1"_s,
                                 u"--admin-base"_s, u"https://127.0.0.1:9/admin"_s,
                                 u"--update-url"_s, u"https://127.0.0.1:9/latest.json"_s} +
                         extra,
                     environment());
        QVERIFY2(runner.process().waitForStarted(), qPrintable(runner.process().errorString()));
    }

    // A second start of the given kind, run to its end; yields its standard error.
    QString runSecondStart(const QString &kind, ProgramProcess &second)
    {
        if (kind == u"program"_s) {
            second.start(QString::fromUtf8(PROGRAM), {}, environment());
        } else {
            startRunner(second);
        }
        if (!second.process().waitForFinished(60000))
            return u"<still running>"_s;
        return QString::fromLocal8Bit(second.process().readAllStandardError());
    }

    [[nodiscard]] QString logText() const
    {
        QFile file(m_home->filePath(u"Documents/quelmora_dranvel.log"_s));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Writes a lock file as QLockFile does, naming pid as its owner.
    void writeLockOf(qint64 pid)
    {
        const SingleInstance probe(m_runtime->path());
        QFile lock(probe.lockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nquelmora-print-server\n" +
                   QSysInfo::machineHostName().toUtf8() + '\n');
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        // Made private to the user (0700), as the runtime folder must be.
        m_runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_runtime->isValid());
    }

    void secondStartShowsTheRunningWindowAndEnds_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("program executable") << u"program"_s;
        QTest::newRow("program composition") << u"runner"_s;
    }

    void secondStartShowsTheRunningWindowAndEnds()
    {
        QFETCH(QString, second);
        ProgramProcess first;
        // Hidden, as when its window was closed to the tray.
        startRunner(first, {u"--start-hidden"_s});
        QTRY_VERIFY2_WITH_TIMEOUT(first.runnerLines().contains(u"window hidden"_s),
                                  qPrintable(first.output()), 60000);

        ProgramProcess later;
        const QString errors = runSecondStart(second, later);
        QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.process().exitCode(), 0);
        QCOMPARE(errors.count(SingleInstance::alreadyRunningMessage() + u'\n'), 1);
        // It ended before it loaded anything.
        QVERIFY2(later.runnerLines().isEmpty(), qPrintable(later.output()));

        // Shown again after it was hidden. (Activation cannot be seen offscreen: the platform
        // keeps the hidden window as the focus window.)
        QTRY_VERIFY2_WITH_TIMEOUT(first.runnerLines().indexOf(u"window shown"_s) >
                                      first.runnerLines().indexOf(u"window hidden"_s),
                                  qPrintable(first.output()), 30000);
        QVERIFY(logText().contains(u"started again while running: showing its window"_s));
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    void lockOfAProcessThatIsGoneDoesNotStopAStart_data()
    {
        QTest::addColumn<QString>("leftBy");
        QTest::newRow("program killed") << u"killed"_s;
        QTest::newRow("owner process ended") << u"dead pid"_s;
        QTest::newRow("owner's pid now another program's") << u"reused pid"_s;
    }

    void lockOfAProcessThatIsGoneDoesNotStopAStart()
    {
        QFETCH(QString, leftBy);
        if (leftBy == u"killed"_s) {
            ProgramProcess killed;
            startRunner(killed);
            QTRY_VERIFY2_WITH_TIMEOUT(killed.runnerLines().contains(u"loaded"_s),
                                      qPrintable(killed.output()), 60000);
            killed.process().kill();
            QVERIFY(killed.process().waitForFinished());
        } else if (leftBy == u"dead pid"_s) {
            QProcess ended;
            ended.start(u"sleep"_s, {u"60"_s});
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            ended.kill();
            QVERIFY(ended.waitForFinished());
            writeLockOf(pid);
        } else {
            writeLockOf(QCoreApplication::applicationPid());
        }
        const SingleInstance probe(m_runtime->path());
        QVERIFY(QFile::exists(probe.lockFilePath()));

        ProgramProcess next;
        startRunner(next);
        QTRY_VERIFY2_WITH_TIMEOUT(next.runnerLines().contains(u"loaded"_s),
                                  qPrintable(next.output()), 60000);
        // It holds the lock now and answers on its socket: a further start yields to it.
        ProgramProcess further;
        const QString errors = runSecondStart(u"program"_s, further);
        QCOMPARE(further.process().exitCode(), 0);
        // The message says the running one answered.
        QCOMPARE(errors.count(SingleInstance::alreadyRunningMessage() + u'\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
