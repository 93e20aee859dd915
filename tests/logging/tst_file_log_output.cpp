#include "logging/file_log_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

using namespace quelmora;

using namespace Qt::StringLiterals;

class TestFileLogOutput : public QObject
{
    Q_OBJECT

    static QByteArray contentsOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // The log files in dir, by name.
    static QStringList logFilesIn(const QTemporaryDir &dir)
    {
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    }

    // Every record's lines of the current and rotated logs, oldest file first.
    static QStringList linesAcrossFiles(const QString &path)
    {
        QStringList files = FileLogOutput::existingFiles(path);
        std::reverse(files.begin(), files.end());
        QStringList lines;
        for (const QString &file : files) {
            const QString text = QString::fromUtf8(contentsOf(file));
            if (!text.isEmpty())
                lines += text.chopped(1).split(u'\n');
        }
        return lines;
    }

private Q_SLOTS:
    void appendsEachRecordAsUtf8LinesEndedByLineFeeds()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"quelmora_dranvel.log"_s);
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("run 1\n");
        }

        FileLogOutput output(path);
        QVERIFY(output.isOpen());
        output.write({u"\x1B[38;5;12m┌─\x1B[0m"_s, u"│ 💡 señal\r"_s});
        // Written at once: a reader sees the record before the output goes away.
        QCOMPARE(contentsOf(path), "run 1\n\x1B[38;5;12m\xE2\x94\x8C\xE2\x94\x80\x1B[0m\n"
                                   "\xE2\x94\x82 \xF0\x9F\x92\xA1 se\xC3\xB1"
                                   "al\r\n"_ba);
        output.write({u"otro"_s});
        QVERIFY(contentsOf(path).endsWith("al\r\notro\n"));
    }

    void startsANewFileWithoutByteOrderMark()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"new.log"_s);
        FileLogOutput output(path);
        output.write({u"x"_s});
        QCOMPARE(contentsOf(path), "x\n"_ba);
    }

    void fileThatCannotBeOpenedIsIgnored()
    {
        QTemporaryDir dir;
        FileLogOutput output(dir.path()); // a folder, not a file
        QVERIFY(!output.isOpen());
        output.write({u"x"_s}); // neither throws nor reports
    }

    void rotatedPathPutsTheNumberBeforeTheExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("log") << u"/d/quelmora_dranvel.log"_s << 1 << u"/d/quelmora_dranvel.1.log"_s;
        QTest::newRow("fifth") << u"/d/quelmora_dranvel.log"_s << 5
                               << u"/d/quelmora_dranvel.5.log"_s;
        QTest::newRow("dotted folder") << u"/d.x/log"_s << 2 << u"/d.x/log.2"_s;
    }

    void rotatedPathPutsTheNumberBeforeTheExtension()
    {
        QFETCH(QString, path);
        QFETCH(int, index);
        QFETCH(QString, expected);
        QCOMPARE(FileLogOutput::rotatedPath(path, index), expected);
    }

    // Records of 9 bytes against a limit of 30: three records a file.
    void rotationKeepsFiveOldFilesAndDropsTheOldest_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("files");
        const QString current = u"quelmora_dranvel.log"_s;
        QTest::newRow("under the limit") << 3 << QStringList{current};
        QTest::newRow("one rotation") << 4 << QStringList{u"quelmora_dranvel.1.log"_s, current};
        QTest::newRow("five old files")
            << 18 << QStringList{u"quelmora_dranvel.1.log"_s, u"quelmora_dranvel.2.log"_s,
                                 u"quelmora_dranvel.3.log"_s, u"quelmora_dranvel.4.log"_s,
                                 u"quelmora_dranvel.5.log"_s, current};
        QTest::newRow("oldest dropped")
            << 40 << QStringList{u"quelmora_dranvel.1.log"_s, u"quelmora_dranvel.2.log"_s,
                                 u"quelmora_dranvel.3.log"_s, u"quelmora_dranvel.4.log"_s,
                                 u"quelmora_dranvel.5.log"_s, current};
    }

    void rotationKeepsFiveOldFilesAndDropsTheOldest()
    {
        QFETCH(int, records);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"quelmora_dranvel.log"_s);
        {
            FileLogOutput output(path, 30);
            for (int record = 0; record < records; ++record)
                output.write({u"record%1"_s.arg(record, 2, 10, QChar(u'0'))});
        }
        QCOMPARE(logFilesIn(dir), files);
        // What is kept is the newest records, in order, none split or repeated.
        const QStringList lines = linesAcrossFiles(path);
        const int inCurrent = records % 3 == 0 ? 3 : records % 3;
        const int kept = std::min(records, inCurrent + 3 * FileLogOutput::keptOldFiles);
        QCOMPARE(lines.size(), kept);
        for (int i = 0; i < kept; ++i)
            QCOMPARE(lines.at(i), u"record%1"_s.arg(records - kept + i, 2, 10, QChar(u'0')));
        for (const QString &file : FileLogOutput::existingFiles(path))
            QVERIFY2(QFileInfo(file).size() <= 30, qPrintable(file));
    }

    void fileAlreadyPastTheLimitRotatesAtTheFirstRecord()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"quelmora_dranvel.log"_s);
        {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write(QByteArray(100, 'x') + '\n');
        }
        FileLogOutput output(path, 50);
        output.write({u"nuevo"_s});
        QCOMPARE(contentsOf(path), "nuevo\n"_ba);
        QCOMPARE(contentsOf(FileLogOutput::rotatedPath(path, 1)), QByteArray(100, 'x') + '\n');
    }

    // Several threads log records of several lines at once while the file rotates many times:
    // each record is found exactly once, its lines together and in order.
    void concurrentRecordsSurviveRotationWholeAndOnce()
    {
        constexpr int threads = 4;
        constexpr int recordsPerThread = 60;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"quelmora_dranvel.log"_s);
        {
            // 240 records of 40 bytes against 2 KiB files: four rotations, nothing dropped.
            FileLogOutput output(path, 2048);
            std::vector<std::unique_ptr<QThread>> workers;
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back(QThread::create([&output, t] {
                    for (int r = 0; r < recordsPerThread; ++r) {
                        const QString id = u"t%1r%2"_s.arg(t).arg(r, 3, 10, QChar(u'0'));
                        output.write({u"begin "_s + id, u"│ body "_s + id, u"end "_s + id});
                    }
                }));
                workers.back()->start();
            }
            for (const auto &worker : workers)
                QVERIFY(worker->wait());
        }
        const QStringList files = logFilesIn(dir);
        QVERIFY2(files.size() == 5, qPrintable(files.join(u", "_s)));
        const QStringList lines = linesAcrossFiles(path);
        QCOMPARE(lines.size(), threads * recordsPerThread * 3);
        QSet<QString> seen;
        for (qsizetype i = 0; i < lines.size(); i += 3) {
            static const QRegularExpression begin(u"^begin (t\\dr\\d{3})$"_s);
            const QRegularExpressionMatch match = begin.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            const QString id = match.captured(1);
            QCOMPARE(lines.at(i + 1), u"│ body "_s + id);
            QCOMPARE(lines.at(i + 2), u"end "_s + id);
            QVERIFY2(!seen.contains(id), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), threads * recordsPerThread);
        // Each file starts with a record's first line: none was split across two files.
        for (const QString &file : FileLogOutput::existingFiles(path))
            QVERIFY2(contentsOf(file).startsWith("begin "), qPrintable(file));
    }
};

QTEST_GUILESS_MAIN(TestFileLogOutput)
#include "tst_file_log_output.moc"
