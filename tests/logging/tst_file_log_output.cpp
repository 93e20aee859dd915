#include "logging/file_log_output.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestFileLogOutput)
#include "tst_file_log_output.moc"
