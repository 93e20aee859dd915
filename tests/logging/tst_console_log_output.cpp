#include "logging/console_log_output.h"

#include <QFile>
#include <QTest>

#include <cstdio>

using namespace quelmora;

using namespace Qt::StringLiterals;

class TestConsoleLogOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesEveryLineWithItsColoursAndFlushes()
    {
        std::FILE *stream = std::tmpfile();
        QVERIFY(stream);
        ConsoleLogOutput output(stream);
        output.write({u"\x1B[38;5;196m┌\x1B[0m"_s, u"│ ⛔ uno\r"_s});

        // Read through a second handle, which sees only what has been flushed.
        QFile reader;
        QVERIFY(reader.open(fileno(stream), QIODevice::ReadOnly));
        QVERIFY(reader.seek(0));
        QCOMPARE(reader.readAll(),
                 "\x1B[38;5;196m\xE2\x94\x8C\x1B[0m\n\xE2\x94\x82 \xE2\x9B\x94 uno\r\n"_ba);
        reader.close();
        std::fclose(stream);
    }
};

QTEST_GUILESS_MAIN(TestConsoleLogOutput)
#include "tst_console_log_output.moc"
