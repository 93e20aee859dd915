#include "net/http_client.h"
#include "net/network_manager_rotation.h"

#include "task_wait.h"
#include "test_https_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

QString why(const Result<HttpAnswer> &answer)
{
    return answer.isOk() ? QString() : answer.failure().description();
}

} // namespace

class TestNetworkManagerRotation : public QObject
{
    Q_OBJECT

private:
    const TestCertificates &m_certificates = TestCertificates::instance();
    std::unique_ptr<TestHttpsServer> m_server;

    QNetworkRequest requestFor(const QByteArray &path) const
    {
        QNetworkRequest request(m_server->url(QString::fromLatin1(path)));
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({m_certificates.ca()});
        request.setSslConfiguration(configuration);
        request.setRawHeader("Connection", "close");
        // The test server offers HTTP/2 only to notice clients that take it.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        return request;
    }

    // Deleted once finished, as the client's exchanges do.
    static QPointer<QNetworkReply> startOn(QNetworkAccessManager *manager,
                                           const QNetworkRequest &request)
    {
        QNetworkReply *reply = manager->get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        return reply;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_certificates.isValid(), qPrintable(m_certificates.error())); }

    void init()
    {
        m_server = std::make_unique<TestHttpsServer>(m_certificates.trustedServer());
        QVERIFY(m_server->listen());
        m_server->setRoute("/ok", ScriptedResponse::json("{}"));
        ScriptedResponse held = ScriptedResponse::json("{\"held\":true}");
        held.holdUntilReleased = true;
        m_server->setRoute("/held", held);
    }

    void cleanup() { m_server.reset(); }

    // A manager serves its share of requests, then the next one takes over; the replaced one
    // lets its replies in flight finish with their answers and goes after the last of them.
    void replacedManagerGoesAfterItsLastReply()
    {
        NetworkManagerRotation rotation(2);
        const QPointer<QNetworkAccessManager> first = rotation.managerForRequest();
        QVERIFY(first);
        QCOMPARE(rotation.managerForRequest(), first.data());

        QList<int> statuses;
        const auto noteStatus = [&statuses](QNetworkReply *reply) {
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, &statuses] {
                statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            });
        };
        const QPointer<QNetworkReply> one = startOn(first, requestFor("/held"));
        const QPointer<QNetworkReply> two = startOn(first, requestFor("/held"));
        noteStatus(one);
        noteStatus(two);
        QTRY_COMPARE(m_server->heldCount(), 2);

        QNetworkAccessManager *second = rotation.managerForRequest();
        QVERIFY(second != first.data());
        QVERIFY(first);
        const QPointer<QNetworkReply> three = startOn(second, requestFor("/ok"));
        noteStatus(three);
        QTRY_VERIFY(three.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(first, "a manager with replies in flight must stay");

        m_server->releaseHeld();
        QTRY_COMPARE(statuses.size(), 3);
        QCOMPARE(statuses, QList<int>({200, 200, 200}));
        QTRY_VERIFY(first.isNull());
        QCOMPARE(rotation.managerForRequest(), second);
    }

    // A replaced manager with nothing in flight goes at once.
    void idleManagerGoesWhenReplaced()
    {
        NetworkManagerRotation rotation(1);
        const QPointer<QNetworkAccessManager> first = rotation.managerForRequest();
        const QPointer<QNetworkReply> reply = startOn(first, requestFor("/ok"));
        QTRY_VERIFY(reply.isNull());
        QVERIFY(rotation.managerForRequest() != first.data());
        QTRY_VERIFY(first.isNull());
    }

    // The client's manager for posts, and with it the connection's TLS context that keeps
    // every session ticket the server sends, does not live for the whole run: after a few
    // hundred posts the manager of the first one is gone, and every post was answered.
    void clientReleasesTheManagersOfEarlierRequests()
    {
        HttpClient client;
        client.setExtraCaCertificates({m_certificates.ca()});
        const QUrl url = m_server->url(u"/ok"_s);
        const Result<HttpAnswer> firstAnswer = waitForTask(client.post(url, 1024, {}, "x"));
        QVERIFY2(firstAnswer.isOk(), qPrintable(why(firstAnswer)));
        QCOMPARE(firstAnswer->status, 200);
        const QList<QNetworkAccessManager *> managers =
            client.findChildren<QNetworkAccessManager *>();
        QCOMPARE(managers.size(), 1);
        const QPointer<QNetworkAccessManager> first = managers.constFirst();

        const int requests = 3 * NetworkManagerRotation::defaultRequestsPerManager;
        for (int i = 0; i < requests; ++i) {
            const Result<HttpAnswer> answer = waitForTask(client.post(url, 1024, {}, "x"));
            QVERIFY2(answer.isOk(), qPrintable(why(answer)));
            QCOMPARE(answer->status, 200);
        }
        QCOMPARE(m_server->requests().size(), requests + 1);
        QTRY_VERIFY(first.isNull());
        QTRY_COMPARE(client.findChildren<QNetworkAccessManager *>().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerRotation)
#include "tst_network_manager_rotation.moc"
