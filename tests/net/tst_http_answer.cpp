#include "net/http_answer.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

// "ñ" in each of the encodings the tables use.
const QByteArray utf8Accent = "\xc3\xb1"_ba;
const QByteArray latin1Accent = "\xf1"_ba;

HttpAnswer answerWith(const QByteArray &contentType, const QByteArray &body)
{
    HttpAnswer answer;
    answer.status = 200;
    if (contentType != "-")
        answer.headers.append({"Content-Type", contentType});
    answer.body = body;
    return answer;
}

// {"name":"<value>"} with the value's bytes as given.
QByteArray nameObject(const QByteArray &value)
{
    return "{\"name\":\"" + value + "\"}";
}

// The text, or the failure's kind and description, for one table column.
QString outcome(const Result<QString> &text)
{
    if (text)
        return *text;
    return u"format failure: "_s + text.failure().description();
}

} // namespace

class TestHttpAnswer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headerLookupIgnoresCase()
    {
        HttpAnswer answer;
        answer.headers = {{"content-type", "a/b"}, {"X-One", "1"}, {"x-one", "2"}};
        QCOMPARE(answer.header("Content-Type"), std::optional<QByteArray>("a/b"));
        QCOMPARE(answer.header("X-ONE"), std::optional<QByteArray>("1"));
        QCOMPARE(answer.header("Missing"), std::nullopt);
    }

    void text_data()
    {
        QTest::addColumn<QByteArray>("contentType"); // "-": no Content-Type header
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QString accented = u"Año ñ"_s;
        const QByteArray inUtf8 = "A" + utf8Accent + "o " + utf8Accent;
        const QByteArray inLatin1 = "A" + latin1Accent + "o " + latin1Accent;

        QTest::newRow("json without charset is UTF-8")
            << "application/json"_ba << inUtf8 << accented;
        QTest::newRow("json type names fold case") << "APPLICATION/Json"_ba << inUtf8 << accented;
        QTest::newRow("html without charset is ISO-8859-1")
            << "text/html"_ba << inUtf8 << u"A\u00c3\u00b1o \u00c3\u00b1"_s;
        QTest::newRow("no header is ISO-8859-1") << "-"_ba << inLatin1 << accented;
        QTest::newRow("json with latin1 charset")
            << "application/json; charset=latin1"_ba << inLatin1 << accented;
        QTest::newRow("charset name folds case")
            << "text/plain; charset=UTF-8"_ba << inUtf8 << accented;
        QTest::newRow("quoted charset")
            << R"(text/plain; charset="utf-8")"_ba << inUtf8 << accented;
        QTest::newRow("alias csUTF8") << "text/plain; charset=csUTF8"_ba << inUtf8 << accented;
        // A colon is no token character, so this name needs quotes.
        QTest::newRow("alias ISO_8859-1:1987")
            << "text/plain; charset=\"ISO_8859-1:1987\""_ba << inLatin1 << accented;
        QTest::newRow("alias l1") << "text/plain; charset=L1"_ba << inLatin1 << accented;
        QTest::newRow("alias cp819") << "text/plain; charset=cp819"_ba << inLatin1 << accented;
        QTest::newRow("alias ANSI_X3.4-1968") << "text/plain; charset=ANSI_X3.4-1968"_ba
                                              << "plain"_ba << u"plain"_s;
        QTest::newRow("unknown charset is ISO-8859-1")
            << "application/json; charset=windows-1252"_ba << inUtf8
            << u"A\u00c3\u00b1o \u00c3\u00b1"_s;
        QTest::newRow("empty body") << "application/json"_ba
                                    << ""_ba << u""_s;
        QTest::newRow("bad UTF-8") << "application/json"_ba
                                   << "ab\xff"_ba << u"format failure: body is not valid UTF-8"_s;
        QTest::newRow("truncated UTF-8 sequence")
            << "text/plain; charset=utf-8"_ba
            << "ab\xc3"_ba << u"format failure: body is not valid UTF-8"_s;
        QTest::newRow("overlong UTF-8")
            << "application/json"_ba
            << "\xc0\xaf"_ba << u"format failure: body is not valid UTF-8"_s;
        QTest::newRow("UTF-8 encoded surrogate")
            << "application/json"_ba
            << "\xed\xa0\x80"_ba << u"format failure: body is not valid UTF-8"_s;
        QTest::newRow("byte above 127 under US-ASCII")
            << "text/plain; charset=us-ascii"_ba
            << "abc\x80"_ba << u"format failure: body byte 3 is not US-ASCII"_s;
        QTest::newRow("ASCII under US-ASCII") << "text/plain; charset=US-ASCII"_ba
                                              << "ok \x7f"_ba << u"ok \x7f"_s;
        QTest::newRow("latin1 accepts every byte") << "text/plain; charset=iso-8859-1"_ba
                                                   << "\x00\x80\xff"_ba << u"\u0000\u0080\u00ff"_s;
        QTest::newRow("header ends in a semicolon")
            << "application/json;"_ba
            << "{}"_ba << u"format failure: Content-Type \"application/json;\" does not parse"_s;
        QTest::newRow("header without subtype")
            << "json"_ba
            << "{}"_ba << u"format failure: Content-Type \"json\" does not parse"_s;
    }

    void text()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(answerWith(contentType, body).text()), expected);
    }

    // A log line quotes at most 2048 bytes of a body, cut between characters, and says how many
    // bytes it left out.
    void textForLog_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QByteArray full(2048, 'a');
        QTest::newRow("exactly 2048 bytes, whole")
            << "text/plain"_ba << full << QString::fromLatin1(full);
        QTest::newRow("one byte more") << "text/plain"_ba << full + "b"
                                       << QString::fromLatin1(full) + u"\u2026 (1 bytes more)"_s;
        QTest::newRow("far more") << "text/plain"_ba << full + QByteArray(10000, 'b')
                                  << QString::fromLatin1(full) + u"\u2026 (10000 bytes more)"_s;
        // 2047 ASCII bytes and a two-byte letter across the 2048th byte: the letter goes whole
        // to the remainder.
        const QByteArray ascii(2047, 'a');
        QTest::newRow("UTF-8 letter across the cut")
            << "application/json"_ba << ascii + utf8Accent + "z"
            << QString::fromLatin1(ascii) + u"\u2026 (3 bytes more)"_s;
        QTest::newRow("ISO-8859-1 byte at the cut")
            << "text/plain"_ba << ascii + latin1Accent + "z"
            << QString::fromLatin1(ascii) + u"\u00f1\u2026 (1 bytes more)"_s;
        QTest::newRow("invalid UTF-8 beyond the excerpt")
            << "application/json"_ba << full + "\xff"_ba
            << u"format failure: body is not valid UTF-8"_s;
        QTest::newRow("unparsable Content-Type")
            << "text/plain;"_ba
            << "short"_ba << u"format failure: Content-Type \"text/plain;\" does not parse"_s;
    }

    void textForLog()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(answerWith(contentType, body).textForLog()), expected);
    }

    void json_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name"); // the value of member "name" when ok

        QTest::newRow("UTF-8 json") << "application/json"_ba
                                    << nameObject("Espa" + utf8Accent + "a") << true << u"España"_s;
        QTest::newRow("ISO-8859-1 text reaches the parser as text")
            << "text/html"_ba << nameObject("Espa" + latin1Accent + "a") << true << u"España"_s;
        QTest::newRow("escaped non-ASCII")
            << "application/json"_ba << nameObject("Espa\\u00f1a") << true << u"España"_s;
        QTest::newRow("not JSON") << "application/json"_ba
                                  << "<html>"_ba << false << QString();
        QTest::newRow("empty body") << "application/json"_ba
                                    << ""_ba << false << QString();
        QTest::newRow("trailing garbage") << "application/json"_ba
                                          << "{} x"_ba << false << QString();
        QTest::newRow("number beyond the floating-point range")
            << "application/json"_ba
            << R"({"name":"x","n":1e400})"_ba << false << QString();
        QTest::newRow("bad UTF-8")
            << "application/json"_ba << nameObject("\xff") << false << QString();
        QTest::newRow("unparsable header")
            << "application/json;"_ba << nameObject("x") << false << QString();
    }

    void json()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, name);

        const auto json = answerWith(contentType, body).json();

        QCOMPARE(json.isOk(), ok);
        if (!ok) {
            QCOMPARE(json.failure().kind(), RequestFailure::Kind::FormatFailure);
            return;
        }
        QCOMPARE(QString::fromStdString(json->at("name").get<std::string>()), name);
    }

    // Numbers keep their written form: the record rules depend on telling 7 from 7.0.
    void jsonKeepsIntegersApart()
    {
        const auto json = answerWith("application/json", R"([7, 7.0, 7e0, -0])").json();
        QVERIFY(json.isOk());
        QVERIFY(json->at(0).is_number_integer());
        QVERIFY(json->at(1).is_number_float());
        QVERIFY(json->at(2).is_number_float());
        QVERIFY(json->at(3).is_number_integer());
    }

    void invalidJsonDescriptionSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("syntax error") << "{\"a\":}"_ba;
        QTest::newRow("number out of range") << "[1e400]"_ba;
    }

    void invalidJsonDescriptionSaysWhy()
    {
        QFETCH(QByteArray, body);
        const auto json = answerWith("application/json", body).json();
        QVERIFY(!json.isOk());
        QVERIFY2(json.failure().description().startsWith(u"body is not valid JSON: "_s),
                 qPrintable(json.failure().description()));
        QVERIFY(!json.failure().description().contains(u"json.exception"_s));
    }
};

QTEST_GUILESS_MAIN(TestHttpAnswer)
#include "tst_http_answer.moc"
