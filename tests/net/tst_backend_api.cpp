#include "net/backend_api.h"

#include "backend_fixture.h"
#include "task_wait.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

using Send = std::function<QCoro::Task<Result<HttpAnswer>>(const BackendApi &)>;
using Where = std::function<QUrl(const EndpointSettings &)>;

} // namespace

Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(Where)

class TestBackendApi : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<BackendFixture> m_fixture;

    // The one request the server received for this exchange.
    RecordedRequest exchange(const Send &send)
    {
        const auto result = waitForTask(send(*m_fixture->backend));
        if (!result)
            qWarning("request failed: %s", qPrintable(result.failure().description()));
        return m_fixture->server->requests().value(0);
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<BackendFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
    }

    void cleanup() { m_fixture.reset(); }

    void getRequests_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("contentType"); // "-": no Content-Type header

        QTest::newRow("displays") << Send([](const BackendApi &api) {
            return api.displaysOfShop(42);
        }) << "/api/v1/displays/42/get_by_shop"_ba
                                  << "application/json"_ba;
        QTest::newRow("displays, id beyond double precision")
            << Send([](const BackendApi &api) { return api.displaysOfShop(9007199254740993); })
            << "/api/v1/displays/9007199254740993/get_by_shop"_ba
            << "application/json"_ba;
        QTest::newRow("printings")
            << Send([](const BackendApi &api) { return api.printingsOfDisplay(7); })
            << "/api/v1/displays/7/manage_printing"_ba
            << "application/json"_ba;
        QTest::newRow("ticket") << Send([](const BackendApi &api) { return api.ticketPdf(1234); })
                                << "/admin/printings/1234/print.pdf"_ba
                                << "-"_ba;
        QTest::newRow("manifest") << Send([](const BackendApi &api) {
            return api.updateManifest();
        }) << "/assets/apps/latest.json"_ba
                                  << "-"_ba;
    }

    void getRequests()
    {
        QFETCH(Send, send);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, contentType);

        const RecordedRequest request = exchange(send);

        QCOMPARE(request.method, "GET"_ba);
        QCOMPARE(request.target, target);
        if (contentType == "-") {
            QCOMPARE(request.headerCount("Content-Type"), 0);
        } else {
            QCOMPARE(request.headerCount("Content-Type"), 1);
            QCOMPARE(request.header("Content-Type"), std::optional(contentType));
        }
        QVERIFY(request.body.isEmpty());
        QVERIFY(request.header("Content-Length").value_or("0") == "0");
        QCOMPARE(request.header("Authorization"), std::nullopt);
        QCOMPARE(request.header("Cookie"), std::nullopt);
    }

    // Each request goes to the URL its builder gives, which the tests' paths come from.
    void requestsGoWhereTheirUrlsSay_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<Where>("where");

        QTest::newRow("sign-in") << Send([](const BackendApi &api) {
            return api.authenticate(u"a@b.c"_s, u"x"_s);
        }) << Where([](const EndpointSettings &e) { return BackendApi::signInUrl(e); });
        QTest::newRow("displays") << Send([](const BackendApi &api) {
            return api.displaysOfShop(42);
        }) << Where([](const EndpointSettings &e) { return BackendApi::displaysUrl(e, 42); });
        QTest::newRow("printings")
            << Send([](const BackendApi &api) { return api.printingsOfDisplay(7); })
            << Where([](const EndpointSettings &e) { return BackendApi::printingsUrl(e, 7); });
        QTest::newRow("ticket") << Send([](const BackendApi &api) {
            return api.ticketPdf(1234);
        }) << Where([](const EndpointSettings &e) { return BackendApi::ticketUrl(e, 1234); });
        QTest::newRow("manifest") << Send([](const BackendApi &api) {
            return api.updateManifest();
        }) << Where([](const EndpointSettings &e) { return BackendApi::manifestUrl(e); });
    }

    void requestsGoWhereTheirUrlsSay()
    {
        QFETCH(Send, send);
        QFETCH(Where, where);

        const RecordedRequest request = exchange(send);

        QVERIFY(!request.target.isEmpty());
        QCOMPARE(m_fixture->server->url(QString::fromLatin1(request.target)),
                 where(m_fixture->backend->settings()));
    }

    void signInRequest()
    {
        // A quotation mark, a reverse solidus and a letter that takes two bytes in UTF-8.
        const QString password = u"pa\"ss\\wörd"_s;
        const QByteArray expectedBody =
            "{\"email\":\"ana@example.com\",\"password\":\"pa\\\"ss\\\\w\xc3\xb6rd\"}";

        const RecordedRequest request = exchange([&password](const BackendApi &api) {
            return api.authenticate(u"ana@example.com"_s, password);
        });

        QCOMPARE(request.method, "POST"_ba);
        QCOMPARE(request.target, "/api/v1/users/authenticate"_ba);
        QCOMPARE(request.headerCount("Content-Type"), 1);
        QCOMPARE(request.header("Content-Type"),
                 std::optional<QByteArray>("application/json; charset=utf-8"));
        QCOMPARE(request.body, expectedBody);
        QCOMPARE(request.header("Content-Length"),
                 std::optional(QByteArray::number(expectedBody.size())));
        QCOMPARE(request.header("Cookie"), std::nullopt);
    }

    void signInBody_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected"); // the password member's JSON text

        QTest::newRow("plain") << u"secret"_s << u"\"secret\""_s;
        QTest::newRow("quotation mark and reverse solidus") << u"a\"b\\c"_s << u"\"a\\\"b\\\\c\""_s;
        QTest::newRow("short control escapes") << u"\b\f\n\r\t"_s << u"\"\\b\\f\\n\\r\\t\""_s;
        QTest::newRow("other control characters")
            << QString(QChar(0x01)) + QChar(0x1f) << u"\"\\u0001\\u001f\""_s;
        QTest::newRow("solidus and DEL stay") << u"a/b\x7f"_s << u"\"a/b\x7f\""_s;
        QTest::newRow("non-ASCII stays") << u"ñ€😀"_s << u"\"ñ€😀\""_s;
        QTest::newRow("lone high surrogate") << QString(QChar(0xd800)) + u'x' << u"\"\\ud800x\""_s;
        QTest::newRow("lone low surrogate") << u"x"_s + QChar(0xdc01) << u"\"x\\udc01\""_s;
        QTest::newRow("surrogates in the wrong order")
            << QString(QChar(0xdc00)) + QChar(0xd800) << u"\"\\udc00\\ud800\""_s;
    }

    void signInBody()
    {
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(BackendApi::signInBody(u"e"_s, password),
                 u"{\"email\":\"e\",\"password\":"_s + expected + u'}');
    }

    // The ticket's bytes are handed on as they came, also after a redirect to the other host.
    void ticketBytesArriveUnchangedAfterRedirect()
    {
        QByteArray pdf("%PDF-1.4\n");
        for (int byte = 0; byte < 256; ++byte)
            pdf.append(char(byte));
        m_fixture->server->setRoute("/admin/printings/5/print.pdf",
                                    ScriptedResponse::redirect(m_fixture->server->url(
                                        u"/files/5.pdf"_s, TestHttpsServer::Host::Name)));
        m_fixture->server->setRoute("/files/5.pdf",
                                    ScriptedResponse::withBody(pdf, "application/pdf"));

        const auto result = waitForTask(m_fixture->backend->ticketPdf(5));

        QVERIFY(result.isOk());
        QCOMPARE(result->status, 200);
        QCOMPARE(result->body, pdf);
    }

    void printingsAnswerBecomesRows()
    {
        m_fixture->server->setRoute(
            "/api/v1/displays/7/manage_printing",
            ScriptedResponse::json(R"({"data":[["d","o","a","x","to_print",9]]})"));

        const auto answer = waitForTask(m_fixture->backend->printingsOfDisplay(7));
        QVERIFY(answer.isOk());
        const auto rows = BackendApi::decodePrintings(*answer);

        QVERIFY(rows.isOk());
        QCOMPARE(*rows, (QList<PrintingRow>{{9, u"d"_s, u"o"_s, u"a"_s, u"to_print"_s}}));
    }

    // Each request has the limit of what its answer holds: the JSON answers 8 MiB, the ticket
    // 64 MiB. A body of exactly the limit arrives whole; one byte more is a format failure.
    void answerBodyLimits_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("limitText");

        const qint64 json = 8 * 1024 * 1024;
        QTest::newRow("sign-in") << Send([](const BackendApi &api) {
            return api.authenticate(u"a@b.c"_s, u"x"_s);
        }) << "/api/v1/users/authenticate"_ba
                                 << json << u"8 MiB"_s;
        QTest::newRow("displays") << Send([](const BackendApi &api) {
            return api.displaysOfShop(3);
        }) << "/api/v1/displays/3/get_by_shop"_ba
                                  << json << u"8 MiB"_s;
        QTest::newRow("printings")
            << Send([](const BackendApi &api) { return api.printingsOfDisplay(7); })
            << "/api/v1/displays/7/manage_printing"_ba << json << u"8 MiB"_s;
        QTest::newRow("manifest") << Send(
                                         [](const BackendApi &api) { return api.updateManifest(); })
                                  << "/assets/apps/latest.json"_ba << json << u"8 MiB"_s;
        QTest::newRow("ticket") << Send([](const BackendApi &api) { return api.ticketPdf(5); })
                                << "/admin/printings/5/print.pdf"_ba << qint64(64 * 1024 * 1024)
                                << u"64 MiB"_s;
    }

    void answerBodyLimits()
    {
        QFETCH(Send, send);
        QFETCH(QByteArray, path);
        QFETCH(qint64, limit);
        QFETCH(QString, limitText);

        m_fixture->server->setRoute(
            path, ScriptedResponse::withBody(QByteArray(limit, 'x'), "text/plain"));
        const auto atLimit = waitForTask(send(*m_fixture->backend));
        QVERIFY(atLimit.isOk());
        QCOMPARE(atLimit->body.size(), limit);

        m_fixture->server->setRoute(
            path, ScriptedResponse::withBody(QByteArray(limit + 1, 'x'), "text/plain"));
        const auto overLimit = waitForTask(send(*m_fixture->backend));
        QVERIFY(!overLimit.isOk());
        QCOMPARE(overLimit.failure(),
                 RequestFailure::formatFailure(u"answer body is larger than the limit of "_s +
                                               limitText));
    }

    // A ticket streamed without end fails at its limit instead of filling the memory.
    void endlessTicketIsCutOff()
    {
        ScriptedResponse endless =
            ScriptedResponse::withBody(QByteArray(64 * 1024, '%'), "application/pdf");
        endless.endlessBody = true;
        m_fixture->server->setRoute("/admin/printings/5/print.pdf", endless);

        const auto result = waitForTask(m_fixture->backend->ticketPdf(5));

        QVERIFY(!result.isOk());
        QCOMPARE(result.failure(), RequestFailure::formatFailure(
                                       u"answer body is larger than the limit of 64 MiB"_s));
        QCOMPARE_LT(m_fixture->server->streamedBytes(),
                    BackendApi::ticketAnswerLimit + 16 * 1024 * 1024);
    }

    void unauthorisedSignInIsAnAnswer()
    {
        m_fixture->server->setRoute("/api/v1/users/authenticate",
                                    ScriptedResponse::json(R"({"error":"bad credentials"})", 401));

        const auto answer = waitForTask(m_fixture->backend->authenticate(u"a@b.c"_s, u"x"_s));

        QVERIFY(answer.isOk());
        QCOMPARE(answer->status, 401);
        QCOMPARE(answer->text().value(), u"{\"error\":\"bad credentials\"}"_s);
    }
};

QTEST_GUILESS_MAIN(TestBackendApi)
#include "tst_backend_api.moc"
