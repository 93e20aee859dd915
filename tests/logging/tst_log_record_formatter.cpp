#include "logging/log_record_formatter.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

const QString top = u"┌"_s + QString(79, u'─');
const QString middle = u"├"_s + QString(79, u'┄');
const QString bottom = u"└"_s + QString(79, u'─');
const QString callSite = u"Probe::run (src/probe.cpp:12:5)"_s;
const QString callStackLine = u"│ #0   Probe::run (src/probe.cpp:12:5)"_s;

QStringList coloured(int code, const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result.append(u"\x1B[38;5;%1m"_s.arg(code) + line + u"\x1B[0m"_s);
    return result;
}

} // namespace

class TestLogRecordFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordPerLevel_data()
    {
        QTest::addColumn<LogLevel>("level");
        QTest::addColumn<bool>("colours");
        QTest::addColumn<QStringList>("expected");

        auto add = [](const char *row, LogLevel level, const QString &messageLine, int code) {
            const QStringList plain{top, callStackLine, middle, messageLine, bottom};
            QTest::newRow((row + " plain"_ba).constData()) << level << false << plain;
            QTest::newRow((row + " coloured"_ba).constData())
                << level << true << (code < 0 ? plain : coloured(code, plain));
        };
        add("trace", LogLevel::Trace, u"│  Hola"_s, 244);
        add("debug", LogLevel::Debug, u"│ 🐛 Hola"_s, -1); // debug never has colour
        add("info", LogLevel::Info, u"│ 💡 Hola"_s, 12);
        add("warning", LogLevel::Warning, u"│ \u26A0\uFE0F Hola"_s, 208);
        add("error", LogLevel::Error, u"│ ⛔ Hola"_s, 196);
        add("fatal", LogLevel::Fatal, u"│ 👾 Hola"_s, 199);
    }

    void recordPerLevel()
    {
        QFETCH(LogLevel, level);
        QFETCH(bool, colours);
        QFETCH(QStringList, expected);
        QCOMPARE(LogRecordFormatter(colours).format(level, u"Hola"_s, callSite), expected);
    }

    void messageLines_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("expected");

        const QString w = u"│ \u26A0\uFE0F "_s;
        QTest::newRow("one line") << u"Respuesta: ok"_s << QStringList{w + u"Respuesta: ok"_s};
        QTest::newRow("answer body with line feeds")
            << u"Respuesta: {\n  \"id\": 7\n}"_s
            << QStringList{w + u"Respuesta: {"_s, w + u"  \"id\": 7"_s, w + u"}"_s};
        QTest::newRow("carriage return stays in its line")
            << u"uno\r\ndos\r"_s << QStringList{w + u"uno\r"_s, w + u"dos\r"_s};
        QTest::newRow("empty message") << QString() << QStringList{w};
        QTest::newRow("trailing line feed") << u"fin\n"_s << QStringList{w + u"fin"_s, w};
        QTest::newRow("blank lines kept") << u"\n\n"_s << QStringList{w, w, w};
    }

    void messageLines()
    {
        QFETCH(QString, message);
        QFETCH(QStringList, expected);
        const QStringList record =
            LogRecordFormatter(false).format(LogLevel::Warning, message, callSite);
        QCOMPARE(record.mid(0, 3), (QStringList{top, callStackLine, middle}));
        QCOMPARE(record.mid(3, record.size() - 4), expected);
        QCOMPARE(record.last(), bottom);
    }

    void unknownCallerLeavesOutCallStackLineAndDivider()
    {
        QCOMPARE(LogRecordFormatter(false).format(LogLevel::Error, u"x"_s, QString()),
                 (QStringList{top, u"│ ⛔ x"_s, bottom}));
        QCOMPARE(LogRecordFormatter(false).format(LogLevel::Error, u"x"_s, std::source_location()),
                 (QStringList{top, u"│ ⛔ x"_s, bottom}));
    }

    void bordersAreEightyCharactersWhateverTheMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << u"a"_s;
        QTest::newRow("longer than the border") << QString(300, u'x');
        QTest::newRow("wide characters") << QString(50, u'⛔');
    }

    void bordersAreEightyCharactersWhateverTheMessage()
    {
        QFETCH(QString, message);
        const QStringList record =
            LogRecordFormatter(false).format(LogLevel::Info, message, callSite);
        QCOMPARE(record.first().size(), 80);
        QCOMPARE(record.at(2).size(), 80);
        QCOMPARE(record.last().size(), 80);
        QVERIFY(record.at(3).endsWith(message)); // no wrapping, no cutting
    }

    void describesTheCallerFromItsSourceLocation()
    {
        const std::source_location where = std::source_location::current();
        const QStringList record = LogRecordFormatter(false).format(LogLevel::Info, u"x"_s, where);
        QCOMPARE(record.at(1),
                 u"│ #0   TestLogRecordFormatter::describesTheCallerFromItsSourceLocation "
                 u"(tests/logging/tst_log_record_formatter.cpp:%1:%2)"_s.arg(where.line())
                     .arg(where.column()));
    }
};

QTEST_GUILESS_MAIN(TestLogRecordFormatter)
#include "tst_log_record_formatter.moc"
