#include "logging/init_global_logger.h"
#include "logging/logger.h"
#include "logging/logger_init_error.h"
#include "logging/memory_log_output.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

// QCoro::waitFor does not pass exceptions on, so the failure is caught inside a coroutine.
QCoro::Task<QString> initFailure(QString folder)
{
    try {
        co_await initGlobalLogger(std::move(folder));
    } catch (const LoggerInitError &error) {
        co_return error.message();
    }
    co_return QString();
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The slots run in the order written: the failing set-ups come before the one that sets the
// process-wide logger, which stays set for the rest of the run.
class TestInitGlobalLogger : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct HelperRun
    {
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };

    HelperRun runHelper(const QString &home, const QStringList &arguments)
    {
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(LOG_RUN_HELPER), arguments);
        if (!helper.waitForFinished(30000))
            return {};
        return {helper.exitCode(), helper.readAllStandardOutput(), helper.readAllStandardError()};
    }

private Q_SLOTS:
    void failsWithoutDocumentsFolder()
    {
        const QString failure = QCoro::waitFor(initFailure(QString()));
        QVERIFY2(failure.contains(u"documents folder"_s), qPrintable(failure));
        QCOMPARE(logger, nullptr);
    }

    void failsWhenTheLogFileCannotBeCreated()
    {
        QFile blocker(m_dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = blocker.fileName() + u"/Documents"_s;

        const QString failure = QCoro::waitFor(initFailure(folder));

        QVERIFY2(failure.contains(folder + u"/quelmora_dranvel.log"_s), qPrintable(failure));
        QVERIFY2(failure.contains(u"Not a directory"_s),
                 qPrintable(failure)); // the system's reason
        QCOMPARE(logger, nullptr);
    }

    void createsTheLogFileWithItsFoldersAndSetsTheLogger()
    {
        const QString folder = m_dir.filePath(u"home/Documents"_s);
        const QString path = folder + u"/quelmora_dranvel.log"_s;

        QCOMPARE(QCoro::waitFor(initFailure(folder)), QString());

        QVERIFY(logger != nullptr);
        QVERIFY(QFile::exists(path));
        QSignalSpy snapshots(MemoryLogOutput::instance(), &MemoryLogOutput::logStream);
        logger->warning(u"Respuesta: []"_s);
        const QString text = readText(path);
        QVERIFY2(text.contains(u"\x1B[38;5;208m│ \u26A0\uFE0F Respuesta: []\x1B[0m\n"_s),
                 qPrintable(text));
        QVERIFY(
            MemoryLogOutput::instance()->logLines().contains(u"│ \u26A0\uFE0F Respuesta: []"_s));
        QTRY_COMPARE(snapshots.size(), 1);
    }

    void secondSetUpFailsAndKeepsTheFirstLogger()
    {
        Logger *const first = logger;
        QVERIFY(first != nullptr);
        const QString otherFolder = m_dir.filePath(u"other"_s);

        const QString failure = QCoro::waitFor(initFailure(otherFolder));

        QVERIFY2(failure.startsWith(u"logger already initialised"_s), qPrintable(failure));
        QCOMPARE(logger, first);
        logger->error(u"todavía el primero"_s);
        QVERIFY(readText(m_dir.filePath(u"home/Documents/quelmora_dranvel.log"_s))
                    .contains(u"todavía el primero"_s));
        QVERIFY(!readText(otherFolder + u"/quelmora_dranvel.log"_s).contains(u"todavía"_s));
    }

    void secondRunAppendsToTheFirstRunsFile()
    {
        QTemporaryDir home;
        const QString path = home.filePath(u"Documents/quelmora_dranvel.log"_s);

        const HelperRun first =
            runHelper(home.path(), {u"primera ejecución"_s, u"--abrupt-exit"_s});
        QCOMPARE(first.exitCode, 0);
        const QString afterFirst = readText(path);
        // Written and flushed before the process ended without clean-up.
        QVERIFY2(afterFirst.contains(u"│ ⛔ primera ejecución\x1B[0m\n"_s), qPrintable(afterFirst));
        // Standard output got the same coloured lines.
        QCOMPARE(QString::fromUtf8(first.standardOutput), afterFirst);

        const HelperRun second = runHelper(home.path(), {u"segunda ejecución"_s});
        QCOMPARE(second.exitCode, 0);
        const QString afterSecond = readText(path);
        QCOMPARE(afterSecond, afterFirst + QString::fromUtf8(second.standardOutput));
        QVERIFY(afterSecond.endsWith(u"\x1B[38;5;196m└"_s + QString(79, u'─') + u"\x1B[0m\n"_s));
        QVERIFY(second.standardOutput.contains("segunda ejecuci"));
    }

    void failingOutputIsReportedOnStandardOutput()
    {
        const HelperRun run = runHelper(m_dir.path(), {u"--failing-output"_s, u"hola"_s});
        QCOMPARE(run.exitCode, 0);
        const QString output = QString::fromUtf8(run.standardOutput);
        QVERIFY2(
            output.startsWith(u"Log output \"throwing\" failed on a record logged from main ("_s),
            qPrintable(output));
        QVERIFY2(output.contains(u"impresora en llamas"_s), qPrintable(output));
        QVERIFY2(output.endsWith(u"log call returned\n"_s), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestInitGlobalLogger)
#include "tst_init_global_logger.moc"
