#include "net/endpoint_settings.h"
#include "net/http_client.h"
#include "net/request_queue.h"

#include "problem_text.h"
#include "silent_listener.h"
#include "task_wait.h"
#include "test_connect_proxy.h"
#include "test_https_server.h"
#include "tls_status_server.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <zlib.h>

using namespace quelmora;

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

namespace {

// A body limit that no answer of the tests that are not about it comes near.
constexpr qint64 roomy = 1024 * 1024;

constexpr int connectionsPerHost = RequestQueue::maximumInFlightPerHost;

// A gzip body of about 1 MB that inflates to `mebibytes` MiB of zeros: one compressed MiB, made
// independent of what comes before it by a full flush, repeated, then the last block and the
// trailer of the whole.
QByteArray gzipOfZeros(int mebibytes)
{
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    const auto compressed = [&stream, &zeros] {
        QByteArray out(64 * 1024, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.truncate(out.size() - stream.avail_out);
        return out;
    };
    QByteArray body = compressed(); // with the gzip header
    const QByteArray mebibyte = compressed();
    deflateEnd(&stream);
    uLong crc = crc32(0, nullptr, 0);
    const uLong crcOfMebibyte =
        crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    crc = crc32_combine(crc, crcOfMebibyte, zeros.size());
    for (int i = 1; i < mebibytes; ++i) {
        body += mebibyte;
        crc = crc32_combine(crc, crcOfMebibyte, zeros.size());
    }
    body += "\x03\x00"_ba; // the last block: empty
    const quint32 size = quint32(qint64(mebibytes) * zeros.size());
    for (const quint32 word : {quint32(crc), size}) {
        for (int shift = 0; shift < 32; shift += 8)
            body += char((word >> shift) & 0xff);
    }
    return body;
}

// Sets environment variables for the life of a test, and puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, QByteArray>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                  : std::nullopt});
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : std::as_const(m_saved)) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// The environment of a shop whose requests must go through the proxy at that URL.
std::unique_ptr<ScopedEnvironment> behindProxy(const QByteArray &proxyUrl)
{
    return std::make_unique<ScopedEnvironment>(
        std::initializer_list<std::pair<const char *, QByteArray>>{{"https_proxy", proxyUrl},
                                                                   {"HTTPS_PROXY", QByteArray()},
                                                                   {"no_proxy", QByteArray()},
                                                                   {"NO_PROXY", QByteArray()}});
}

// A name with both loopback addresses, IPv6 first, in the hosts file of tools/with-private-hosts.
const QString dualStackName = u"shop-backend.test"_s;

bool dualStackNameHasBothAddresses()
{
    const QList<QHostAddress> addresses = QHostInfo::fromName(dualStackName).addresses();
    return addresses.contains(QHostAddress(QHostAddress::LocalHost)) &&
           addresses.contains(QHostAddress(QHostAddress::LocalHostIPv6));
}

} // namespace

Q_DECLARE_METATYPE(RequestPriority)
Q_DECLARE_METATYPE(TlsStatusServer::Sessions)

class TestHttpClient : public QObject
{
    Q_OBJECT

private:
    const TestCertificates &m_certificates = TestCertificates::instance();
    std::unique_ptr<TestHttpsServer> m_server;
    std::unique_ptr<HttpClient> m_client;

    Result<HttpAnswer> get(const QString &path,
                           TestHttpsServer::Host host = TestHttpsServer::Host::Address,
                           qint64 bodyLimit = roomy)
    {
        return waitForTask(m_client->get(m_server->url(path, host), bodyLimit));
    }

    // Takes the outcome of a request, whenever it comes, into a list.
    void collect(QCoro::Task<Result<HttpAnswer>> task, QList<Result<HttpAnswer>> &outcomes)
    {
        std::move(task).then(
            [&outcomes](const Result<HttpAnswer> &outcome) { outcomes.append(outcome); });
    }

    // Asks for as many requests as the host runs at once, held by the server until released.
    void occupyEveryConnection(QList<Result<HttpAnswer>> &outcomes)
    {
        ScriptedResponse held = ScriptedResponse::withBody("busy", "text/plain");
        held.holdUntilReleased = true;
        m_server->setRoute("/busy", held);
        for (int i = 0; i < connectionsPerHost; ++i)
            collect(m_client->get(m_server->url(u"/busy"_s), roomy), outcomes);
        QTRY_COMPARE(m_server->heldCount(), connectionsPerHost);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_certificates.isValid(), qPrintable(m_certificates.error())); }

    void init()
    {
        m_server = std::make_unique<TestHttpsServer>(m_certificates.trustedServer());
        QVERIFY(m_server->listen());
        m_client = std::make_unique<HttpClient>();
        m_client->setExtraCaCertificates({m_certificates.ca()});
    }

    void cleanup()
    {
        m_client.reset();
        m_server.reset();
    }

    // Every status is an answer with its headers and body; only the caller decides what it
    // means (401 included, which the network stack treats specially).
    void everyStatusIsAnAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("challenge"); // WWW-Authenticate, when not empty
        QTest::newRow("200") << 200 << QByteArray();
        QTest::newRow("204 no body") << 204 << QByteArray();
        QTest::newRow("400") << 400 << QByteArray();
        QTest::newRow("401") << 401 << QByteArray();
        // The network stack asks for credentials first; nobody gives any, so the answer stands.
        QTest::newRow("401 with a Basic challenge") << 401 << "Basic realm=\"shop\""_ba;
        QTest::newRow("404") << 404 << QByteArray();
        QTest::newRow("410") << 410 << QByteArray();
        QTest::newRow("500") << 500 << QByteArray();
        QTest::newRow("503") << 503 << QByteArray();
    }

    void everyStatusIsAnAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, challenge);
        const QByteArray body = status == 204 ? QByteArray() : "\x00\xff body\r\n"_ba;
        ScriptedResponse response = ScriptedResponse::withBody(body, "text/plain", status);
        response.headers.emplaceBack("X-Trace", "abc");
        if (!challenge.isEmpty())
            response.headers.emplaceBack("WWW-Authenticate", challenge);
        m_server->setRoute("/thing", response);

        const auto result = get(u"/thing"_s);

        QVERIFY2(result.isOk(), qPrintable(result ? QString() : result.failure().description()));
        QCOMPARE(result->status, status);
        QCOMPARE(result->body, body);
        QCOMPARE(result->header("x-trace"), std::optional<QByteArray>("abc"));
        QCOMPARE(result->header("content-type"), std::optional<QByteArray>("text/plain"));
    }

    void redirects_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("followed");
        QTest::newRow("one") << 1 << true;
        QTest::newRow("five") << 5 << true;
        QTest::newRow("six") << 6 << false;
    }

    void redirects()
    {
        QFETCH(int, hops);
        QFETCH(bool, followed);
        for (int hop = 1; hop <= hops; ++hop) {
            const QString next = hop == hops ? u"/final"_s : u"/hop%1"_s.arg(hop + 1);
            m_server->setRoute("/hop" + QByteArray::number(hop),
                               ScriptedResponse::redirect(m_server->url(next)));
        }
        m_server->setRoute("/final", ScriptedResponse::withBody("arrived", "text/plain"));

        const auto result = get(u"/hop1"_s);

        if (followed) {
            QVERIFY(result.isOk());
            QCOMPARE(result->status, 200);
            QCOMPARE(result->body, "arrived"_ba);
            QCOMPARE(m_server->requests().last().target, "/final"_ba);
        } else {
            QVERIFY(!result.isOk());
            QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
            QVERIFY2(result.failure().description().contains(u"redirect"_s),
                     qPrintable(result.failure().description()));
        }
    }

    void redirectToOtherHostShowsOnlyFinalAnswer()
    {
        m_server->setRoute("/ticket", ScriptedResponse::redirect(m_server->url(
                                          u"/elsewhere"_s, TestHttpsServer::Host::Name)));
        m_server->setRoute("/elsewhere", ScriptedResponse::withBody("%PDF-1.4", "application/pdf"));

        const auto result = get(u"/ticket"_s);

        QVERIFY(result.isOk());
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, "%PDF-1.4"_ba);
        QCOMPARE(result->header("Location"), std::nullopt);
        QCOMPARE(m_server->requests().size(), 2);
        QCOMPARE(m_server->requests().last().header("Host"),
                 std::optional<QByteArray>("localhost:" + QByteArray::number(m_server->port())));
    }

    // A cookie set by an answer, even one in the middle of a redirect chain, is never sent back.
    void noCookiesStoredOrSent()
    {
        ScriptedResponse setsCookie = ScriptedResponse::redirect(m_server->url(u"/after"_s));
        setsCookie.headers.emplaceBack("Set-Cookie", "session=abc; Path=/");
        m_server->setRoute("/login", setsCookie);
        m_server->setRoute("/after", ScriptedResponse::withBody("ok", "text/plain"));

        QVERIFY(get(u"/login"_s).isOk());
        QVERIFY(get(u"/after"_s).isOk());

        QCOMPARE(m_server->requests().size(), 3);
        for (const RecordedRequest &request : m_server->requests())
            QCOMPARE(request.header("Cookie"), std::nullopt);
    }

    void eachRequestHasItsOwnConnection()
    {
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));

        QVERIFY(get(u"/a"_s).isOk());
        QVERIFY(get(u"/a"_s).isOk());

        QCOMPARE(m_server->connectionCount(), 2);
        QCOMPARE(m_server->requests().at(0).connection, 1);
        QCOMPARE(m_server->requests().at(1).connection, 2);
        // HTTP/2 would multiplex requests over one connection; the server would accept it.
        QCOMPARE(m_server->negotiatedProtocols().size(), 2);
        QVERIFY(!m_server->negotiatedProtocols().contains("h2"));
        QCOMPARE(m_server->requests().at(0).version, "HTTP/1.1"_ba);
    }

    // Only http and https URLs with a host are fetched; anything else fails at once.
    void unsupportedUrlIsAConnectionFailure_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("file") << QUrl(u"file:///etc/passwd"_s);
        QTest::newRow("ftp") << QUrl(u"ftp://127.0.0.1/manifest.json"_s);
        QTest::newRow("no host") << QUrl(u"https:///manifest.json"_s);
    }

    void unsupportedUrlIsAConnectionFailure()
    {
        QFETCH(QUrl, url);

        const auto result = waitForTask(m_client->get(url, roomy));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
        QVERIFY2(result.failure().description().startsWith(u"connection failed: unsupported URL"_s),
                 qPrintable(result.failure().description()));
    }

    // A coded body comes decoded, as the client asks for codings it can undo; a query on a URL
    // without a path still asks for the root.
    void codedBodyArrivesDecoded()
    {
        const QByteArray json = R"({"total":1,"data":[]})";
        // qCompress: the length in 4 bytes, then a zlib stream, which is the deflate coding.
        ScriptedResponse deflated = ScriptedResponse::json(qCompress(json).sliced(4));
        deflated.headers.emplaceBack("Content-Encoding", "deflate");
        m_server->setRoute("/", deflated);

        const auto result = waitForTask(m_client->get(QUrl(m_server->origin() + u"?page=2"_s),
                                                      roomy, {}, RequestPriority::Poll));

        QVERIFY2(result.isOk(), qPrintable(result ? QString() : result.failure().description()));
        QCOMPARE(result->body, json);
        QCOMPARE(m_server->requests().constFirst().target, "/?page=2"_ba);
        QCOMPARE(m_server->requests().constFirst().header("Accept-Encoding"),
                 std::optional<QByteArray>("gzip, deflate"));
    }

    // A redirect never goes from https to http: the answer would come unprotected.
    void insecureRedirectIsRefused()
    {
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        m_server->setRoute("/ticket",
                           ScriptedResponse::redirect(
                               QUrl(u"http://127.0.0.1:%1/ticket"_s.arg(plain.serverPort()))));

        const auto result = get(u"/ticket"_s);

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(),
                 RequestFailure::connectionFailure(u"connection failed: insecure redirect"_s));
        QVERIFY(!plain.hasPendingConnections());
    }

    // Each request has its own connection, and each connection after the first offers the
    // session the one before it was given: a server that keeps sessions skips the full
    // handshake. The TLS status server answers "Reused" for a resumed session.
    void tlsSessionsAreResumed_data()
    {
        QTest::addColumn<TlsStatusServer::Sessions>("sessions");
        QTest::addColumn<QByteArrayList>("handshakes");
        QTest::newRow("server keeps sessions")
            << TlsStatusServer::Sessions::Resumable
            << QByteArrayList{"New", "Reused", "Reused", "Reused"};
        QTest::newRow("server gives none") << TlsStatusServer::Sessions::NotResumable
                                           << QByteArrayList{"New", "New", "New", "New"};
    }

    void tlsSessionsAreResumed()
    {
        QFETCH(TlsStatusServer::Sessions, sessions);
        QFETCH(QByteArrayList, handshakes);
        TlsStatusServer server(m_certificates.trustedServer(), sessions);
        QVERIFY2(server.start(), qPrintable(server.error()));

        QByteArrayList seen;
        for (qsizetype i = 0; i < handshakes.size(); ++i) {
            const auto answer = waitForTask(m_client->get(server.url(u"/"_s), roomy));
            QVERIFY2(answer.isOk(),
                     qPrintable(answer ? QString() : answer.failure().description()));
            seen.append(answer->body);
        }

        QCOMPARE(seen, handshakes);
    }

    // A session proven under other trust is not offered again: after the trusted CAs change,
    // the next connection makes a full handshake and verifies the server anew.
    void sessionsAreForgottenWhenTrustChanges()
    {
        TlsStatusServer server(m_certificates.trustedServer());
        QVERIFY2(server.start(), qPrintable(server.error()));
        const auto first = waitForTask(m_client->get(server.url(u"/"_s), roomy));
        const auto second = waitForTask(m_client->get(server.url(u"/"_s), roomy));
        QVERIFY(first.isOk() && second.isOk());
        QCOMPARE(second->body, "Reused"_ba);

        m_client->setExtraCaCertificates({m_certificates.ca()});
        const auto afterChange = waitForTask(m_client->get(server.url(u"/"_s), roomy));

        QVERIFY(afterChange.isOk());
        QCOMPARE(afterChange->body, "New"_ba);
    }

    void timeLimitCoversTheWholeAnswer_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        // Both take far longer than the wait for the connection to close below, so a connection
        // that closes at all was closed by the client.
        ScriptedResponse late = ScriptedResponse::withBody("late", "text/plain");
        late.delay = 60s;
        QTest::newRow("answer after the limit") << late;
        // Every piece comes well within any idle timeout, but the whole takes longer.
        ScriptedResponse trickle = ScriptedResponse::withBody(QByteArray(400, 'x'), "text/plain");
        trickle.bodyPieces = 400;
        trickle.bodyInterval = 150ms;
        QTest::newRow("body trickles past the limit") << trickle;
    }

    void timeLimitCoversTheWholeAnswer()
    {
        QFETCH(ScriptedResponse, response);
        m_server->setRoute("/slow", response);
        m_client->setTimeLimit(400ms);
        QSignalSpy requestSeen(m_server.get(), &TestHttpsServer::requestReceived);
        QElapsedTimer elapsed;
        elapsed.start();

        const auto result = get(u"/slow"_s);

        QCOMPARE_GE(elapsed.elapsed(), 400); // never early
        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(), RequestFailure::timeOut(u"timed out after 400 ms"_s));
        QCOMPARE(requestSeen.size(), 1);
        // The exchange was aborted: its reply is released and its connection closed, long
        // before the answer would have ended.
        QTRY_VERIFY(m_client->findChildren<QNetworkReply *>().isEmpty());
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
    }

    // A peer that accepts the connection and never starts TLS is given up at the time limit,
    // and its connection closed by the client.
    void silentPeerDuringTheHandshakeTimesOut()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        m_client->setTimeLimit(300ms);

        const auto result = waitForTask(
            m_client->get(QUrl(u"https://127.0.0.1:%1/"_s.arg(silent.serverPort())), roomy));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(), RequestFailure::timeOut(u"timed out after 300 ms"_s));
        QVERIFY(silent.hasPendingConnections());
        QTcpSocket *accepted = silent.nextPendingConnection();
        QTRY_COMPARE(accepted->state(), QAbstractSocket::UnconnectedState);
    }

    // The network stack opens at most 6 connections per host and queues further requests;
    // stalled exchanges past their limit must not keep holding them.
    void stalledExchangesDoNotStarveLaterRequests()
    {
        ScriptedResponse stalled;
        stalled.neverAnswer = true;
        m_server->setRoute("/stalled", stalled);
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));
        m_client->setTimeLimit(1s);
        QList<Result<HttpAnswer>> stalledResults;
        for (int i = 0; i < 6; ++i) {
            m_client->get(m_server->url(u"/stalled"_s), roomy)
                .then([&stalledResults](const Result<HttpAnswer> &r) { stalledResults.append(r); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(stalledResults.size(), 6, 10000);
        for (const auto &result : std::as_const(stalledResults)) {
            QVERIFY(!result.isOk());
            QCOMPARE(result.failure().kind(), RequestFailure::Kind::TimeOut);
        }

        m_client->setTimeLimit(HttpClient::defaultTimeLimit);
        const auto result = get(u"/a"_s);

        QVERIFY2(result.isOk(), qPrintable(result ? QString() : result.failure().description()));
        QCOMPARE(result->body, "a"_ba);
    }

    void answerWithinTheLimitArrives()
    {
        ScriptedResponse trickle = ScriptedResponse::withBody("abcdef", "text/plain");
        trickle.bodyPieces = 3;
        trickle.bodyInterval = 20ms;
        m_server->setRoute("/steady", trickle);

        const auto result = get(u"/steady"_s);

        QVERIFY(result.isOk());
        QCOMPARE(result->body, "abcdef"_ba);
    }

    void timeOutDescriptionInSeconds()
    {
        ScriptedResponse silent;
        silent.neverAnswer = true;
        m_server->setRoute("/silent", silent);
        m_client->setTimeLimit(1s);
        QElapsedTimer elapsed;
        elapsed.start();

        const auto result = get(u"/silent"_s);

        QCOMPARE_GE(elapsed.elapsed(), 1000); // never early
        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(), RequestFailure::timeOut(u"timed out after 1 s"_s));
    }

    void defaultTimeLimitIsFifteenSeconds() { QCOMPARE(HttpClient().timeLimit(), 15000ms); }

    void answersArriveInCompletionOrder()
    {
        ScriptedResponse slow = ScriptedResponse::withBody("slow", "text/plain");
        slow.holdUntilReleased = true;
        m_server->setRoute("/slow", slow);
        m_server->setRoute("/fast", ScriptedResponse::withBody("fast", "text/plain"));
        QList<QByteArray> order;
        auto record = [&order](const Result<HttpAnswer> &result) {
            order.append(result ? result->body : "failed"_ba);
        };

        m_client->get(m_server->url(u"/slow"_s), roomy).then(record);
        m_client->get(m_server->url(u"/fast"_s), roomy).then(record);

        QTRY_COMPARE(order.size(), 1);
        QTRY_COMPARE(m_server->heldCount(), 1);
        m_server->releaseHeld();
        QTRY_COMPARE(order.size(), 2);
        QCOMPARE(order, QList<QByteArray>({"fast", "slow"}));
    }

    void untrustedCertificateIsRefused()
    {
        TestHttpsServer rogue(m_certificates.untrustedServer());
        QVERIFY(rogue.listen());
        rogue.setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));

        const auto result = waitForTask(m_client->get(rogue.url(u"/a"_s), roomy));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
        QVERIFY2(result.failure().description().startsWith(u"TLS handshake failed: "_s),
                 qPrintable(result.failure().description()));
        QVERIFY(rogue.requests().isEmpty());
    }

    // The test CA is trusted only through the extra CA file, never by default.
    void extraCaFileMakesTheTestCaTrusted()
    {
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));
        HttpClient plain;
        const auto refused = waitForTask(plain.get(m_server->url(u"/a"_s), roomy));
        QVERIFY(!refused.isOk());
        QCOMPARE(refused.failure().kind(), RequestFailure::Kind::ConnectionFailure);

        HttpClient trusting;
        const auto extraCas = EndpointSettings::readCaFile(m_certificates.caFile());
        QVERIFY2(extraCas.isOk(), qPrintable(problemText(extraCas)));
        trusting.setExtraCaCertificates(extraCas.value());
        const auto accepted = waitForTask(trusting.get(m_server->url(u"/a"_s), roomy));
        QVERIFY(accepted.isOk());
        QCOMPARE(accepted->body, "a"_ba);
    }

    // Reached by a name its certificate does not carry, a server signed by a trusted CA is
    // refused all the same; by the address it does carry, it is accepted.
    void certificateNameMustMatch_data()
    {
        QTest::addColumn<TestHttpsServer::Host>("host");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("name not in the certificate") << TestHttpsServer::Host::Name << false;
        QTest::newRow("address in the certificate") << TestHttpsServer::Host::Address << true;
    }

    void certificateNameMustMatch()
    {
        QFETCH(TestHttpsServer::Host, host);
        QFETCH(bool, accepted);
        TestHttpsServer addressOnly(m_certificates.addressOnlyServer());
        QVERIFY(addressOnly.listen());
        addressOnly.setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));

        const auto result = waitForTask(m_client->get(addressOnly.url(u"/a"_s, host), roomy));

        QCOMPARE(result.isOk(), accepted);
        QCOMPARE(addressOnly.requests().size(), accepted ? 1 : 0);
        if (accepted)
            return;
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
        QVERIFY2(result.failure().description().startsWith(u"TLS handshake failed: "_s),
                 qPrintable(result.failure().description()));
    }

    void unknownHostIsAConnectionFailure()
    {
        const auto result = waitForTask(m_client->get(QUrl(u"https://x.invalid/"_s), roomy));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
    }

    // The headers promise more body than comes before the server closes the connection.
    void bodyCutShortIsAConnectionFailure()
    {
        ScriptedResponse cut = ScriptedResponse::withBody("only part", "text/plain");
        cut.headers.emplaceBack("Content-Length", "1000");
        m_server->setRoute("/cut", cut);

        const auto result = get(u"/cut"_s);

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
    }

    void unreachablePortIsAConnectionFailure()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        const auto result =
            waitForTask(m_client->get(QUrl(u"https://127.0.0.1:%1/a"_s.arg(port)), roomy));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
    }

    // The limit counts the body's bytes, whether the answer declares its length or not, and
    // whatever its status; a body over it is cut off and its connection closed.
    void bodyLimit_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("accepted");

        const ScriptedResponse atLimit =
            ScriptedResponse::withBody(QByteArray(1000, 'x'), "text/plain");
        const ScriptedResponse overLimit =
            ScriptedResponse::withBody(QByteArray(1001, 'x'), "text/plain");
        QTest::newRow("declared, at the limit") << atLimit << true;
        QTest::newRow("declared, one byte over") << overLimit << false;
        ScriptedResponse chunkedAtLimit = atLimit;
        chunkedAtLimit.chunked = true;
        chunkedAtLimit.bodyPieces = 4;
        QTest::newRow("undeclared, at the limit") << chunkedAtLimit << true;
        ScriptedResponse chunkedOverLimit = overLimit;
        chunkedOverLimit.chunked = true;
        chunkedOverLimit.bodyPieces = 4;
        QTest::newRow("undeclared, one byte over") << chunkedOverLimit << false;
        QTest::newRow("status 500, one byte over")
            << ScriptedResponse::withBody(QByteArray(1001, 'x'), "text/plain", 500) << false;
    }

    void bodyLimit()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, accepted);
        m_server->setRoute("/body", response);

        const auto result = get(u"/body"_s, TestHttpsServer::Host::Address, 1000);

        if (accepted) {
            QVERIFY2(result.isOk(),
                     qPrintable(result ? QString() : result.failure().description()));
            QCOMPARE(result->body, response.body);
        } else {
            QVERIFY(!result.isOk());
            QCOMPARE(result.failure(),
                     RequestFailure::formatFailure(
                         u"answer body is larger than the limit of 1000 bytes"_s));
        }
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
    }

    // A peer that streams without end is cut off once the limit is passed, not at the time
    // limit after buffering all it sent, and the next request is answered as usual.
    void endlessBodyIsCutOffAtTheLimit()
    {
        ScriptedResponse endless =
            ScriptedResponse::withBody(QByteArray(64 * 1024, 'x'), "application/json");
        endless.endlessBody = true;
        m_server->setRoute("/endless", endless);
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));
        constexpr qint64 limit = 8 * 1024 * 1024;

        const auto result = get(u"/endless"_s, TestHttpsServer::Host::Address, limit);

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(),
                 RequestFailure::formatFailure(u"answer body is larger than the limit of 8 MiB"_s));
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
        // All the peer could write is what the client read plus what the socket buffers on
        // both sides of the loopback hold (a few MiB each).
        QCOMPARE_LT(m_server->streamedBytes(), limit + 16 * 1024 * 1024);
        const auto next = get(u"/a"_s);
        QVERIFY(next.isOk());
        QCOMPARE(next->body, "a"_ba);
    }

    // The limit counts the decoded bytes: a gzip body of about 1 MB that inflates to 1 GiB is
    // stopped at the limit, not read whole, and the next request is answered as usual.
    void compressedBodyIsLimitedOnceDecoded()
    {
        ScriptedResponse bomb = ScriptedResponse::json(gzipOfZeros(1024));
        bomb.headers.emplaceBack("Content-Encoding", "gzip");
        QCOMPARE_LT(bomb.body.size(), 2 * 1024 * 1024);
        m_server->setRoute("/bomb", bomb);
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));

        const auto result = get(u"/bomb"_s, TestHttpsServer::Host::Address, 8 * 1024 * 1024);

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(),
                 RequestFailure::formatFailure(u"answer body is larger than the limit of 8 MiB"_s));
        QTRY_COMPARE(m_server->openConnectionCount(), 0);
        const auto next = get(u"/a"_s);
        QVERIFY(next.isOk());
        QCOMPARE(next->body, "a"_ba);
    }

    // A name whose IPv6 address does not answer (a broken route) and whose IPv4 address serves
    // is reached over IPv4 within a limit far shorter than the wait for the silent address:
    // both are tried at once.
    void silentIpv6AddressDoesNotHoldUpTheServingIpv4One()
    {
        if (!dualStackNameHasBothAddresses())
            QSKIP("no name with both loopback addresses: run under tools/with-private-hosts");
        SilentListener silent;
        QVERIFY(silent.listen(m_server->port()));
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));
        m_client->setTimeLimit(1s);

        const auto result = waitForTask(m_client->get(
            QUrl(u"https://%1:%2/a"_s.arg(dualStackName).arg(m_server->port())), roomy));

        QVERIFY2(result.isOk(), qPrintable(result ? QString() : result.failure().description()));
        QCOMPARE(result->body, "a"_ba);
        QCOMPARE(m_server->requests().size(), 1);
    }

    // Behind the environment's proxy every request, GET or POST, goes through it, and the
    // answers come as they would directly.
    void everyRequestGoesThroughTheEnvironmentsProxy()
    {
        TestConnectProxy proxy;
        QVERIFY(proxy.listen());
        const auto environment = behindProxy(proxy.url());
        m_server->setRoute("/ticket", ScriptedResponse::withBody("%PDF-1.4", "application/pdf"));
        m_server->setRoute("/poll", ScriptedResponse::json(R"({"total":0,"data":[]})"));
        m_server->setRoute("/sign-in", ScriptedResponse::json(R"({"token":"t"})"));

        const auto ticket = waitForTask(
            m_client->get(m_server->url(u"/ticket"_s), roomy, {}, RequestPriority::Ticket));
        const auto poll =
            waitForTask(m_client->get(m_server->url(u"/poll"_s), roomy, {}, RequestPriority::Poll));
        const auto signIn = waitForTask(m_client->post(
            m_server->url(u"/sign-in"_s), roomy, {{"Content-Type", "application/json"}}, "{}"));

        for (const auto *result : {&ticket, &poll, &signIn})
            QVERIFY2(result->isOk(),
                     qPrintable(*result ? QString() : result->failure().description()));
        QCOMPARE(ticket->body, "%PDF-1.4"_ba);
        const QByteArray target = "127.0.0.1:" + QByteArray::number(m_server->port());
        QCOMPARE(proxy.targets(), QByteArrayList({target, target, target}));
        QCOMPARE(m_server->requests().size(), 3);
        QCOMPARE(m_server->requests().at(2).method, "POST"_ba);
        QCOMPARE(m_server->requests().at(2).body, "{}"_ba);
    }

    // A proxy that refuses the tunnel, or one that is not there, fails the request as a
    // connection failure; nothing reaches the server.
    void refusingProxyIsAConnectionFailure_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::newRow("refuses the tunnel") << true;
        QTest::newRow("not listening") << false;
    }

    void refusingProxyIsAConnectionFailure()
    {
        QFETCH(bool, listening);
        TestConnectProxy proxy(TestConnectProxy::Mode::Refuse);
        QVERIFY(proxy.listen());
        QByteArray proxyUrl = proxy.url();
        if (!listening) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            proxyUrl = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
        }
        const auto environment = behindProxy(proxyUrl);
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));

        const auto result = get(u"/a"_s);

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure().kind(), RequestFailure::Kind::ConnectionFailure);
        QVERIFY2(result.failure().description().startsWith(u"connection failed: "_s),
                 qPrintable(result.failure().description()));
        QCOMPARE(proxy.targets().size(), listening ? 1 : 0);
        QVERIFY(m_server->requests().isEmpty());
    }

    // A host name in any script goes out in its ASCII form (IDNA), to the proxy, in the Host
    // header and in the verification of the certificate, which names it so. The proxy resolves
    // no names: this needs no DNS.
    void internationalHostNameGoesOutInItsAsciiForm()
    {
        TestConnectProxy proxy;
        QVERIFY(proxy.listen());
        const auto environment = behindProxy(proxy.url());
        m_server->setRoute("/a", ScriptedResponse::withBody("a", "text/plain"));
        const QByteArray ascii = "xn--caf-dma.localhost:" + QByteArray::number(m_server->port());

        const auto result = waitForTask(
            m_client->get(QUrl(u"https://café.localhost:%1/a"_s.arg(m_server->port())), roomy));

        QVERIFY2(result.isOk(), qPrintable(result ? QString() : result.failure().description()));
        QCOMPARE(result->body, "a"_ba);
        QCOMPARE(proxy.targets(), QByteArrayList{ascii});
        QCOMPARE(m_server->requests().constFirst().header("Host"), std::optional(ascii));
    }

    // The queue never hands the network more than it runs at once: the rest waits with us,
    // where a ticket overtakes the polls asked for before it.
    void ticketGoesBeforeThePollsWaitingAhead()
    {
        // Of the requests that fill the connections, the first frees its own after a moment,
        // the others only when released: the request that takes the one free connection is
        // the one the queue put first.
        int busySeen = 0;
        m_server->setRoute("/busy", [&busySeen](const RecordedRequest &) {
            ScriptedResponse busy = ScriptedResponse::withBody("busy", "text/plain");
            if (busySeen++ == 0)
                busy.delay = 300ms;
            else
                busy.holdUntilReleased = true;
            return busy;
        });
        for (const QByteArray &path : {"/poll1"_ba, "/poll2"_ba, "/poll3"_ba, "/ticket"_ba})
            m_server->setRoute(path, ScriptedResponse::withBody(path, "text/plain"));
        QList<Result<HttpAnswer>> outcomes;
        for (int i = 0; i < connectionsPerHost; ++i)
            collect(m_client->get(m_server->url(u"/busy"_s), roomy), outcomes);
        for (const QString &poll : {u"/poll1"_s, u"/poll2"_s, u"/poll3"_s})
            collect(m_client->get(m_server->url(poll), roomy, {}, RequestPriority::Poll), outcomes);
        collect(m_client->get(m_server->url(u"/ticket"_s), roomy, {}, RequestPriority::Ticket),
                outcomes);
        QCOMPARE(m_client->queue().waitingCount(), 4);

        QTRY_COMPARE(m_server->requests().size(), connectionsPerHost + 4);
        QCOMPARE(m_server->requests().at(connectionsPerHost).path(), "/ticket"_ba);
        QCOMPARE(m_server->requests().at(connectionsPerHost + 1).path(), "/poll1"_ba);
        QCOMPARE(m_server->requests().at(connectionsPerHost + 3).path(), "/poll3"_ba);
        m_server->releaseHeld();
        QTRY_COMPARE(outcomes.size(), connectionsPerHost + 4);
        for (const auto &outcome : std::as_const(outcomes))
            QVERIFY2(outcome.isOk(),
                     qPrintable(outcome ? QString() : outcome.failure().description()));
        QCOMPARE(m_client->queue().inFlightCount(HttpClient::hostOf(m_server->url(u"/"_s))), 0);
    }

    // Time spent waiting for a connection is not the server's: the requests of the second
    // wave wait for the first wave's answers, longer in all than the limit, and are answered
    // within it once they go out.
    void timeLimitStartsWhenTheRequestGoesOut()
    {
        ScriptedResponse slow = ScriptedResponse::withBody("slow", "text/plain");
        slow.delay = 1500ms;
        m_server->setRoute("/slow", slow);
        m_client->setTimeLimit(2s);
        QList<Result<HttpAnswer>> outcomes;
        QList<qint64> answeredAfter;
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < 2 * connectionsPerHost; ++i) {
            m_client->get(m_server->url(u"/slow"_s), roomy)
                .then([&](const Result<HttpAnswer> &outcome) {
                    outcomes.append(outcome);
                    answeredAfter.append(elapsed.elapsed());
                });
        }

        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2 * connectionsPerHost, 15000);
        for (const auto &outcome : std::as_const(outcomes))
            QVERIFY2(outcome.isOk(),
                     qPrintable(outcome ? QString() : outcome.failure().description()));
        QCOMPARE(m_server->requests().size(), 2 * connectionsPerHost);
        // The last were asked for more than the limit before their answer came.
        QCOMPARE_GE(answeredAfter.last(), 3000);
    }

    // A poll asked for again while the same poll still waits replaces it: it goes out once,
    // for the newer asker, and the older one is told that it was replaced. Other requests are
    // never merged.
    void waitingPollIsReplacedNotSentTwice_data()
    {
        QTest::addColumn<RequestPriority>("priority");
        QTest::addColumn<int>("sent");
        QTest::newRow("poll") << RequestPriority::Poll << 1;
        QTest::newRow("sign-in or update check") << RequestPriority::Interactive << 2;
        QTest::newRow("ticket") << RequestPriority::Ticket << 2;
    }

    void waitingPollIsReplacedNotSentTwice()
    {
        QFETCH(RequestPriority, priority);
        QFETCH(int, sent);
        const bool replaced = sent == 1;
        m_server->setRoute("/poll", ScriptedResponse::withBody("rows", "text/plain"));
        m_server->setRoute("/other", ScriptedResponse::withBody("other", "text/plain"));
        QList<Result<HttpAnswer>> busy;
        occupyEveryConnection(busy);
        std::optional<Result<HttpAnswer>> first;
        std::optional<Result<HttpAnswer>> other;
        std::optional<Result<HttpAnswer>> again;
        const auto into = [](std::optional<Result<HttpAnswer>> &slot) {
            return [&slot](const Result<HttpAnswer> &outcome) { slot = outcome; };
        };
        m_client->get(m_server->url(u"/poll"_s), roomy, {}, priority).then(into(first));
        // Another poll of the same host is a request of its own.
        m_client->get(m_server->url(u"/other"_s), roomy, {}, priority).then(into(other));
        QVERIFY(!first);
        m_client->get(m_server->url(u"/poll"_s), roomy, {}, priority).then(into(again));
        QCOMPARE(m_client->queue().waitingCount(), sent + 1);

        m_server->releaseHeld();
        QTRY_VERIFY(first && other && again);

        QVERIFY(other->isOk() && again->isOk());
        QCOMPARE((*other)->body, "other"_ba);
        QCOMPARE((*again)->body, "rows"_ba);
        if (replaced) {
            QVERIFY(!first->isOk());
            QCOMPARE(first->failure(), RequestFailure::replaced());
        } else {
            QVERIFY(first->isOk());
            QCOMPARE((*first)->body, "rows"_ba);
        }
        int polls = 0;
        for (const RecordedRequest &request : m_server->requests())
            polls += request.path() == "/poll" ? 1 : 0;
        QCOMPARE(polls, sent);
    }

    // A request still waiting for a connection when the client goes away ends as cancelled.
    void clientDestroyedWhileRequestsWait()
    {
        QList<Result<HttpAnswer>> busy;
        occupyEveryConnection(busy);
        QList<Result<HttpAnswer>> outcomes;
        collect(m_client->get(m_server->url(u"/busy"_s), roomy, {}, RequestPriority::Ticket),
                outcomes);
        QCOMPARE(m_client->queue().waitingCount(), 1);

        m_client.reset();

        QTRY_COMPARE(outcomes.size(), 1);
        QVERIFY(!outcomes.constFirst().isOk());
        QCOMPARE(outcomes.constFirst().failure(),
                 RequestFailure::connectionFailure(u"request cancelled"_s));
        QTRY_COMPARE(busy.size(), connectionsPerHost);
        QCOMPARE(m_server->requests().size(), connectionsPerHost);
    }

    // A caller waiting when the client goes away still gets an outcome, and nothing dangles.
    void clientDestroyedWhileWaiting()
    {
        ScriptedResponse silent;
        silent.neverAnswer = true;
        m_server->setRoute("/silent", silent);
        std::optional<Result<HttpAnswer>> outcome;
        m_client->get(m_server->url(u"/silent"_s), roomy)
            .then([&outcome](const Result<HttpAnswer> &r) { outcome = r; });
        QTRY_COMPARE(m_server->requests().size(), 1);

        m_client.reset();

        QTRY_VERIFY(outcome.has_value());
        QVERIFY(!outcome->isOk());
        QCOMPARE(outcome->failure().kind(), RequestFailure::Kind::ConnectionFailure);
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
