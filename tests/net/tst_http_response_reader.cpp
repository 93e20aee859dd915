/*
 * Feeds hand-written HTTP/1 answers to HttpResponseReader and checks the state, status, body and
 * failure text it ends with. A data table gives the bytes on the wire, the body limit, whether the
 * peer then closes, and the expected outcome. The test method runs each row through two readers,
 * and outcomeOf() flattens a reader into plain values that can be compared with the row. A
 * separate test covers how header fields are merged, trimmed and looked up.
 */
#include "net/http_response_reader.h"

#include <QTest>

using namespace quelmora;
using namespace Qt::StringLiterals;

using State = HttpResponseReader::State;

// Makes the enum usable as a column type, since the table stores its cells by meta type.
Q_DECLARE_METATYPE(HttpResponseReader::State)

namespace {

// Larger than any wire in the table, so a row using it cannot fail on the body limit. The 70 KiB
// heads below stay under it too and must fail on the head limit instead.
constexpr qint64 roomy = 1024 * 1024;

struct Outcome
{
    State state;
    // Stays 0 unless the answer is complete, which is why rows that fail or are still reading
    // expect 0.
    int status = 0;
    QByteArray body;
    QString failure;
};

// Takes the answer only in Complete and asks for the failure only in Failed. A reader still in
// Reading yields just its state, with the other members left at their defaults.
Outcome outcomeOf(HttpResponseReader &reader)
{
    Outcome outcome{reader.state(), 0, {}, {}};
    if (reader.state() == State::Complete) {
        const HttpAnswer answer = reader.takeAnswer();
        outcome.status = answer.status;
        outcome.body = answer.body;
    } else if (reader.state() == State::Failed) {
        outcome.failure = reader.failure().description();
    }
    return outcome;
}

} // namespace

// The test runner calls the private slots by name, and readsAnAnswer_data() fills the table for
// readsAnAnswer() because of the suffix.
class TestHttpResponseReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each answer is read twice: in one piece, and a byte at a time (every split a connection
    // can make). Both must give the same outcome.
    void readsAnAnswer_data()
    {
        // Each row must stream its values in this column order and with exactly these types.
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<qint64>("bodyLimit");
        QTest::addColumn<bool>("peerCloses");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");

        // The 10 in this text is the bodyLimit of the rows that use it, so the two must change
        // together.
        const QString overLimit = u"answer body is larger than the limit of 10 bytes"_s;
        const QString brokenOff =
            u"connection failed: the connection closed before the answer was complete"_s;

        QTest::newRow("declared length")
            << "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"_ba << roomy << false
            << State::Complete << 200 << "hello"_ba << QString();
        // The reader must stop after five bytes and ignore the rest. Read bytewise, this also
        // means read() calls after Complete must leave the outcome alone.
        QTest::newRow("bytes after the declared length are not the body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloHTTP/1.1 500"_ba << roomy << false
            << State::Complete << 200 << "hello"_ba << QString();
        // The sizes are hexadecimal: 5 bytes "hello" plus 6 bytes " world" give 11. The zero chunk
        // does not end the answer by itself; the trailer and its blank line follow.
        QTest::newRow("chunked, with an extension and a trailer")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=v\r\nhello\r\n"
               "6\r\n world\r\n0\r\nX-Check: 1\r\n\r\n"_ba
            << roomy << false << State::Complete << 200 << "hello world"_ba << QString();
        QTest::newRow("chunked wins over a declared length")
            << "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
               "2\r\nok\r\n0\r\n\r\n"_ba
            << roomy << false << State::Complete << 200 << "ok"_ba << QString();
        // Nothing declares a length, so the close is what completes the answer. The _ba literal
        // keeps the leading zero byte, where a plain C string would end at it.
        QTest::newRow("body to the end of the connection")
            << "HTTP/1.0 200 OK\r\n\r\n\x00\xff all of it"_ba << roomy << true << State::Complete
            << 200 << "\x00\xff all of it"_ba << QString();
        // "some" has arrived, but the body column is empty because outcomeOf() takes no answer
        // before Complete.
        QTest::newRow("body to the end, connection still open")
            << "HTTP/1.0 200 OK\r\n\r\nsome"_ba << roomy << false << State::Reading << 0
            << QByteArray() << QString();
        QTest::newRow("interim 100 skipped")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"_ba
            << roomy << false << State::Complete << 404 << "no"_ba << QString();
        QTest::newRow("204 has no body") << "HTTP/1.1 204 No Content\r\n\r\n"_ba << roomy << false
                                         << State::Complete << 204 << QByteArray() << QString();
        // Waiting for the declared 40 bytes would leave the reader in Reading for good.
        QTest::newRow("304 has no body, whatever it declares")
            << "HTTP/1.1 304 Not Modified\r\nContent-Length: 40\r\n\r\n"_ba << roomy << false
            << State::Complete << 304 << QByteArray() << QString();
        QTest::newRow("bare line feeds") << "HTTP/1.1 200 OK\nContent-Length: 2\n\nok"_ba << roomy
                                         << false << State::Complete << 200 << "ok"_ba << QString();
        // The limit is inclusive: 10 bytes pass, 11 fail. It is written 10LL because a plain int
        // would not match the qint64 column.
        QTest::newRow("at the limit")
            << "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"_ba << 10LL << false
            << State::Complete << 200 << "0123456789"_ba << QString();

        QTest::newRow("declared over the limit, before any body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n"_ba << 10LL << false << State::Failed
            << 0 << QByteArray() << overLimit;
        // 6 + 5 = 11 exceeds 10, so the second size line is enough to fail, before any of that
        // chunk's data arrives.
        QTest::newRow("chunks over the limit")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n012345\r\n5\r\n"_ba
            << 10LL << false << State::Failed << 0 << QByteArray() << overLimit;
        QTest::newRow("undeclared body over the limit")
            << "HTTP/1.1 200 OK\r\n\r\n0123456789X"_ba << 10LL << false << State::Failed << 0
            << QByteArray() << overLimit;
        QTest::newRow("closed mid-body")
            << "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nonly"_ba << roomy << true
            << State::Failed << 0 << QByteArray() << brokenOff;
        QTest::newRow("closed mid-head") << "HTTP/1.1 200 OK\r\nContent-"_ba << roomy << true
                                         << State::Failed << 0 << QByteArray() << brokenOff;
        // The body so far is whole, but without the zero chunk the reader cannot know that nothing
        // is missing.
        QTest::newRow("closed before the last chunk")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n"_ba << roomy
            << true << State::Failed << 0 << QByteArray() << brokenOff;
        QTest::newRow("not HTTP") << "SSH-2.0-OpenSSH_9.2\r\n"_ba << roomy << false << State::Failed
                                  << 0 << QByteArray()
                                  << u"connection failed: the peer did not answer in HTTP/1"_s;
        QTest::newRow("two different declared lengths")
            << "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc"_ba << roomy
            << false << State::Failed << 0 << QByteArray()
            << u"connection failed: the answer declares an unreadable Content-Length"_s;
        QTest::newRow("negative declared length")
            << "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"_ba << roomy << false << State::Failed
            << 0 << QByteArray()
            << u"connection failed: the answer declares an unreadable Content-Length"_s;
        QTest::newRow("chunk size not hexadecimal")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"_ba << roomy << false
            << State::Failed << 0 << QByteArray()
            << u"connection failed: the answer has a malformed chunk size"_s;
        // Size 2 takes "ok", then "ay" stands where the line end should be.
        QTest::newRow("chunk longer than its size")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokay\r\n0\r\n\r\n"_ba
            << roomy << false << State::Failed << 0 << QByteArray()
            << u"connection failed: a chunk does not end where its size says"_s;
        QTest::newRow("header line without a name")
            << "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n"_ba << roomy << false << State::Failed << 0
            << QByteArray() << u"connection failed: the answer has a malformed header line"_s;
        // Unlike the interim 100 above, a 101 is not skipped to wait for another answer.
        QTest::newRow("switching protocols")
            << "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n"_ba << roomy << false
            << State::Failed << 0 << QByteArray()
            << u"connection failed: the peer switched protocols"_s;
        QTest::newRow("head over 64 KiB")
            << "HTTP/1.1 200 OK\r\nX-Big: "_ba + QByteArray(70 * 1024, 'a') + "\r\n\r\n"_ba << roomy
            << false << State::Failed << 0 << QByteArray()
            << u"connection failed: the answer's head is larger than 64 KiB"_s;
        // No line end ever comes and the peer stays open, so the limit has to count an unfinished
        // line too. Checked only at line ends, it would leave the reader in Reading while its
        // buffer grows.
        QTest::newRow("endless head line, never ended")
            << "HTTP/1.1 200 OK\r\nX-Big: "_ba + QByteArray(70 * 1024, 'a') << roomy << false
            << State::Failed << 0 << QByteArray()
            << u"connection failed: the answer's head is larger than 64 KiB"_s;
    }

    void readsAnAnswer()
    {
        QFETCH(QByteArray, wire);
        QFETCH(qint64, bodyLimit);
        QFETCH(bool, peerCloses);

        HttpResponseReader whole(bodyLimit);
        whole.read(wire);
        HttpResponseReader bytewise(bodyLimit);
        // Runs to the end of the wire without looking at the state, so a reader that has failed
        // early must keep its first failure.
        for (qsizetype i = 0; i < wire.size(); ++i)
            bytewise.read(QByteArrayView(wire).sliced(i, 1));
        // The end is reported only after the last byte, as a connection would do it.
        if (peerCloses) {
            whole.readEnd();
            bytewise.readEnd();
        }

        // QTEST returns from the method on a mismatch, so a failure of the whole reader leaves the
        // bytewise one unchecked.
        for (HttpResponseReader *reader : {&whole, &bytewise}) {
            const Outcome outcome = outcomeOf(*reader);
            QTEST(outcome.state, "state");
            QTEST(outcome.status, "status");
            QTEST(outcome.body, "body");
            QTEST(outcome.failure, "failure");
        }
    }

    // The headers come in the order sent; a field given twice is one field listing both values
    // (in the first spelling of its name), a folded line continues its field.
    void headersAsSent()
    {
        // The spaces around "one" are dropped, and the fold's line break and indent become a
        // single space. Content-Length: 0 completes the answer at the blank line, so no readEnd()
        // is needed.
        HttpResponseReader reader(roomy);
        reader.read("HTTP/1.1 302 Found\r\nLocation: /next?a=1\r\nX-A:  one \r\nx-a: two\r\n"
                    "X-Folded: start\r\n  and more\r\nContent-Length: 0\r\n\r\n");

        // Comes before takeAnswer(), since a mismatch ends the test here.
        QCOMPARE(reader.state(), State::Complete);
        const HttpAnswer answer = reader.takeAnswer();
        QCOMPARE(answer.status, 302);
        // The lower-case name must find the field sent as "Location".
        QCOMPARE(answer.header("location"), std::optional<QByteArray>("/next?a=1"));
        // Five fields were sent, but x-a joins X-A at its earlier position, which leaves four
        // entries.
        const QList<HttpAnswer::Header> expected{{"Location", "/next?a=1"},
                                                 {"X-A", "one, two"},
                                                 {"X-Folded", "start and more"},
                                                 {"Content-Length", "0"}};
        QCOMPARE(answer.headers, expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpResponseReader)
#include "tst_http_response_reader.moc"
