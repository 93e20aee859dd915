#include "logging/console_log_output.h"
#include "logging/file_log_output.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <stdexcept>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

enum class Failure { None, StdException, OtherException };

// Records what it receives in a journal shared by all fakes, and throws once when told to.
class FakeOutput : public LogOutput
{
public:
    FakeOutput(QString name, QStringList *journal, Failure failure = Failure::None)
        : m_name(std::move(name))
        , m_journal(journal)
        , m_failure(failure)
    {}

    void write(const QStringList &lines) override
    {
        const Failure failure = std::exchange(m_failure, Failure::None);
        if (failure == Failure::StdException)
            throw std::runtime_error("disco lleno");
        if (failure == Failure::OtherException)
            throw 42;
        m_journal->append(m_name);
        records.append(lines);
    }

    [[nodiscard]] QString name() const override { return m_name; }

    QList<QStringList> records;

private:
    QString m_name;
    QStringList *m_journal;
    Failure m_failure;
};

// A temporary C stream that tests can read back.
class CapturedStream
{
public:
    CapturedStream()
        : m_file(std::tmpfile())
    {}
    ~CapturedStream() { std::fclose(m_file); }
    CapturedStream(const CapturedStream &) = delete;
    CapturedStream &operator=(const CapturedStream &) = delete;

    [[nodiscard]] std::FILE *stream() const { return m_file; }

    [[nodiscard]] QByteArray contents() const
    {
        std::fflush(m_file);
        const long size = std::ftell(m_file);
        QByteArray bytes(size, '\0');
        std::rewind(m_file);
        const std::size_t read =
            std::fread(bytes.data(), 1, static_cast<std::size_t>(size), m_file);
        std::fseek(m_file, 0, SEEK_END);
        bytes.truncate(static_cast<qsizetype>(read));
        return bytes;
    }

private:
    std::FILE *m_file;
};

std::shared_ptr<MemoryLogOutput> memoryOutput()
{
    return std::make_shared<MemoryLogOutput>();
}

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputsReceiveTheWholeRecordInOrder()
    {
        QStringList journal;
        auto console = std::make_shared<FakeOutput>(u"console"_s, &journal);
        auto file = std::make_shared<FakeOutput>(u"file"_s, &journal);
        auto memory = std::make_shared<FakeOutput>(u"memory"_s, &journal);
        Logger testLogger(LogRecordFormatter(), {console, file, memory});

        const std::source_location where = std::source_location::current();
        testLogger.log(LogLevel::Warning, u"Respuesta: a\nb"_s, where);

        QCOMPARE(journal, (QStringList{u"console"_s, u"file"_s, u"memory"_s}));
        const QStringList expected =
            LogRecordFormatter().format(LogLevel::Warning, u"Respuesta: a\nb"_s, where);
        QCOMPARE(expected.size(), 6);
        QCOMPARE(console->records, QList<QStringList>{expected});
        QCOMPARE(file->records, QList<QStringList>{expected});
        QCOMPARE(memory->records, QList<QStringList>{expected});
    }

    void levelFunctionsDescribeTheirCaller_data()
    {
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<QString>("messageLine");
        QTest::newRow("trace") << LogLevel::Trace << u"│  m"_s;
        QTest::newRow("debug") << LogLevel::Debug << u"│ 🐛 m"_s;
        QTest::newRow("info") << LogLevel::Info << u"│ 💡 m"_s;
        QTest::newRow("warning") << LogLevel::Warning << u"│ \u26A0\uFE0F m"_s;
        QTest::newRow("error") << LogLevel::Error << u"│ ⛔ m"_s;
        QTest::newRow("fatal") << LogLevel::Fatal << u"│ 👾 m"_s;
    }

    void levelFunctionsDescribeTheirCaller()
    {
        QFETCH(LogLevel, level);
        QFETCH(QString, messageLine);
        QStringList journal;
        auto output = std::make_shared<FakeOutput>(u"fake"_s, &journal);
        Logger testLogger(LogRecordFormatter(false), {output});

        switch (level) {
        case LogLevel::Trace:
            testLogger.trace(u"m"_s);
            break;
        case LogLevel::Debug:
            testLogger.debug(u"m"_s);
            break;
        case LogLevel::Info:
            testLogger.info(u"m"_s);
            break;
        case LogLevel::Warning:
            testLogger.warning(u"m"_s);
            break;
        case LogLevel::Error:
            testLogger.error(u"m"_s);
            break;
        case LogLevel::Fatal:
            testLogger.fatal(u"m"_s);
            break;
        }

        QCOMPARE(output->records.size(), 1);
        const QStringList record = output->records.first();
        QCOMPARE(record.size(), 5);
        const QString callStackLine = record.at(1);
        QVERIFY2(callStackLine.startsWith(u"│ #0   TestLogger::levelFunctionsDescribeTheirCaller "
                                          u"(tests/logging/tst_logger.cpp:"_s),
                 qPrintable(callStackLine));
        QCOMPARE(record.at(3), messageLine);
    }

    void levelFilterDropsLowerLevels_data()
    {
        QTest::addColumn<LogLevel>("threshold");
        QTest::addColumn<QList<LogLevel>>("passed");
        const QList<LogLevel> all{LogLevel::Trace,   LogLevel::Debug, LogLevel::Info,
                                  LogLevel::Warning, LogLevel::Error, LogLevel::Fatal};
        QTest::newRow("trace, the logger's level") << LogLevel::Trace << all;
        QTest::newRow("warning") << LogLevel::Warning << all.mid(3);
        QTest::newRow("fatal") << LogLevel::Fatal << all.mid(5);
    }

    void levelFilterDropsLowerLevels()
    {
        QFETCH(LogLevel, threshold);
        QFETCH(QList<LogLevel>, passed);
        QStringList journal;
        auto output = std::make_shared<FakeOutput>(u"fake"_s, &journal);
        Logger testLogger(LogRecordFormatter(false), {output}, threshold);

        const std::source_location where = std::source_location::current();
        for (int level = 0; level <= static_cast<int>(LogLevel::Fatal); ++level)
            testLogger.log(static_cast<LogLevel>(level), u"m"_s, where);

        QList<QStringList> expected;
        for (LogLevel level : passed)
            expected.append(LogRecordFormatter(false).format(level, u"m"_s, where));
        QCOMPARE(output->records, expected);
    }

    void failingOutputIsReportedAndLaterOutputsMissTheRecord_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("first, std::exception") << 0 << Failure::StdException << u"disco lleno"_s;
        QTest::newRow("second, std::exception") << 1 << Failure::StdException << u"disco lleno"_s;
        QTest::newRow("last, std::exception") << 2 << Failure::StdException << u"disco lleno"_s;
        QTest::newRow("second, not an exception class")
            << 1 << Failure::OtherException << u"unknown exception"_s;
    }

    void failingOutputIsReportedAndLaterOutputsMissTheRecord()
    {
        QFETCH(int, failing);
        QFETCH(Failure, failure);
        QFETCH(QString, errorText);

        QStringList journal;
        std::vector<std::shared_ptr<FakeOutput>> fakes;
        for (int i = 0; i < 3; ++i)
            fakes.push_back(std::make_shared<FakeOutput>(u"fake %1"_s.arg(i), &journal,
                                                         i == failing ? failure : Failure::None));
        CapturedStream failures;
        Logger testLogger(LogRecordFormatter(), {fakes.begin(), fakes.end()}, LogLevel::Trace,
                          failures.stream());

        testLogger.error(u"primero"_s); // must return normally

        for (int i = 0; i < 3; ++i)
            QCOMPARE(fakes[i]->records.size(), i < failing ? 1 : 0);
        const QString report = QString::fromUtf8(failures.contents());
        QVERIFY2(
            report.startsWith(u"Log output \"fake %1\" failed on a record logged from "
                              u"TestLogger::failingOutputIsReportedAndLaterOutputsMissTheRecord "
                              u"(tests/logging/tst_logger.cpp:"_s.arg(failing)),
            qPrintable(report));
        QVERIFY2(report.contains(u": "_s + errorText + u'\n'), qPrintable(report));

        // The failure costs that one record only.
        testLogger.error(u"segundo"_s);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fakes[i]->records.size(), i < failing ? 2 : 1);
    }

    void realOutputsKeepColoursExceptInMemory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"quelmora_dranvel.log"_s);
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier run\n");
        }
        CapturedStream console;
        auto memory = memoryOutput();
        Logger testLogger(LogRecordFormatter(),
                          {std::make_shared<ConsoleLogOutput>(console.stream()),
                           std::make_shared<FileLogOutput>(path), memory});

        const QString message = u"Error 500. Error message: <h1>\nfallo\n</h1>"_s;
        const std::source_location where = std::source_location::current();
        testLogger.log(LogLevel::Error, message, where);

        const QStringList coloured =
            LogRecordFormatter(true).format(LogLevel::Error, message, where);
        const QByteArray colouredText = (coloured.join(u'\n') + u'\n').toUtf8();
        QVERIFY(colouredText.contains("\x1B[38;5;196m"));
        QCOMPARE(console.contents(), colouredText);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), "earlier run\n" + colouredText);
        QCOMPARE(memory->logLines(),
                 LogRecordFormatter(false).format(LogLevel::Error, message, where));
    }

    void fileWriteFailureDoesNotStopTheMemoryOutput()
    {
        if (!QFile::exists(u"/dev/full"_s))
            QSKIP("needs /dev/full to stand for a full disk");
        CapturedStream failures;
        auto memory = memoryOutput();
        Logger testLogger(LogRecordFormatter(),
                          {std::make_shared<FileLogOutput>(u"/dev/full"_s), memory},
                          LogLevel::Trace, failures.stream());

        testLogger.warning(u"sin espacio"_s);

        QCOMPARE(memory->logLines().size(), 5);
        QCOMPARE(memory->logLines().at(3), u"│ \u26A0\uFE0F sin espacio"_s);
        QCOMPARE(failures.contents(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
