#include "net/backend_api.h"
#include "net/http_client.h"
#include "services/update_service.h"

#include "backend_endpoints.h"
#include "task_wait.h"
#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

const QString demoEmail = u"demo@quelmora.test"_s;
const QString demoPassword = u"demo1234"_s;
// Displays of the demo: 7 and 8 in shop 1, 12 in shop 2.
const QList<qint64> demoDisplays = {7, 8, 12};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Runs the demo backend as its own process, as tools/demo does, and talks to it with the
// program's own client, so that the demo stays in step with what the program sends and reads.
class TestDemoBackend : public QObject
{
    Q_OBJECT

private:
    const TestCertificates &m_certificates = TestCertificates::instance();
    QTemporaryDir m_dir;
    QProcess m_backend;
    QString m_origin;
    std::unique_ptr<HttpClient> m_client;
    std::unique_ptr<BackendApi> m_api;

    // Reads the backend's first line, which names the origin it listens on.
    [[nodiscard]] QString waitForOrigin()
    {
        while (!m_backend.canReadLine()) {
            if (!m_backend.waitForReadyRead(20000))
                return {};
        }
        const QString line = QString::fromUtf8(m_backend.readLine()).trimmed();
        const QString prefix = u"listening on "_s;
        return line.startsWith(prefix) ? line.mid(prefix.size()) : QString();
    }

    [[nodiscard]] QList<PrintingRow> printingsOf(qint64 displayId) const
    {
        const auto answer = waitForTask(m_api->printingsOfDisplay(displayId));
        if (!answer || answer->status != 200)
            return {};
        const auto rows = BackendApi::decodePrintings(*answer);
        if (!rows)
            qWarning("printings do not decode: %s", qPrintable(rows.failure().description()));
        return rows ? rows.value() : QList<PrintingRow>();
    }

    [[nodiscard]] QList<PrintingRow> allPrintings() const
    {
        QList<PrintingRow> all;
        for (qint64 displayId : demoDisplays)
            all += printingsOf(displayId);
        return all;
    }

    // Asks again and again, as the program's poller does, until the printings satisfy the
    // condition; gives up after a generous number of rounds.
    [[nodiscard]] bool pollUntil(const std::function<bool(const QList<PrintingRow> &)> &condition)
    {
        for (int round = 0; round < 200; ++round) {
            if (condition(allPrintings()))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_certificates.isValid(), qPrintable(m_certificates.error()));
        QVERIFY(m_dir.isValid());
        const TestIdentity &identity = m_certificates.trustedServer();
        const QString cert = m_dir.filePath(u"server.pem"_s);
        const QString key = m_dir.filePath(u"server.key"_s);
        QVERIFY(writeFile(cert, identity.certificate.toPem()));
        QVERIFY(writeFile(key, identity.key.toPem()));

        m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_backend.start(QString::fromUtf8(DEMO_BACKEND),
                        {u"--port"_s, u"0"_s, u"--cert"_s, cert, u"--key"_s, key,
                         u"--interval-ms"_s, u"300"_s, u"--printed-delay-ms"_s, u"300"_s});
        QVERIFY2(m_backend.waitForStarted(), qPrintable(m_backend.errorString()));
        m_origin = waitForOrigin();
        QVERIFY2(m_origin.startsWith(u"https://127.0.0.1:"_s), qPrintable(m_origin));

        m_client = std::make_unique<HttpClient>();
        m_client->setExtraCaCertificates({m_certificates.ca()});
        m_api = std::make_unique<BackendApi>(*m_client, backendEndpointsAt(m_origin));
    }

    void cleanupTestCase()
    {
        m_api.reset();
        m_client.reset();
        m_backend.terminate();
        if (!m_backend.waitForFinished(10000))
            m_backend.kill();
    }

    void demoAccountSignsIn()
    {
        const auto answer = waitForTask(m_api->authenticate(demoEmail, demoPassword));
        QVERIFY2(answer, answer ? "" : qPrintable(answer.failure().description()));
        QCOMPARE(answer->status, 200);
        const auto user = BackendApi::decodeUser(*answer);
        QVERIFY2(user, user ? "" : qPrintable(user.failure().description()));
        QCOMPARE(user->email, demoEmail);
        QCOMPARE(user->shops.size(), 2);
        QCOMPARE(user->shops[0].id, 1);
        QCOMPARE(user->shops[0].name, u"Panadería Centro"_s);
        QCOMPARE(user->shops[1].id, 2);
    }

    void wrongPasswordIsRefused()
    {
        const auto answer = waitForTask(m_api->authenticate(demoEmail, u"wrong"_s));
        QVERIFY(answer);
        QCOMPARE(answer->status, 401);
    }

    void displaysOfEachShopDecode()
    {
        const auto first = waitForTask(m_api->displaysOfShop(1));
        QVERIFY(first);
        QCOMPARE(first->status, 200);
        const auto displays = BackendApi::decodeDisplays(*first);
        QVERIFY(displays);
        QCOMPARE(displays->size(), 2);
        QCOMPARE(displays->at(0).id, 7);
        QCOMPARE(displays->at(1).id, 8);

        const auto second = waitForTask(m_api->displaysOfShop(2));
        QVERIFY(second);
        const auto others = BackendApi::decodeDisplays(*second);
        QVERIFY(others);
        QCOMPARE(others->size(), 1);
        QCOMPARE(others->at(0).id, 12);
    }

    void unknownShopIsNotFound()
    {
        const auto answer = waitForTask(m_api->displaysOfShop(99));
        QVERIFY(answer);
        QCOMPARE(answer->status, 404);
    }

    void printingsDecode()
    {
        const QList<PrintingRow> rows = printingsOf(7);
        QVERIFY(!rows.isEmpty());
        for (const PrintingRow &row : rows) {
            QVERIFY2(row.status == u"to_print"_s || row.status == u"printed"_s,
                     qPrintable(row.status));
            QVERIFY2(row.amount.startsWith(u"$ "_s), qPrintable(row.amount));
            QVERIFY2(row.order.startsWith(u'#'), qPrintable(row.order));
            QCOMPARE(row.dateTime.size(), 16); // dd/MM/yyyy HH:mm
        }
    }

    void newOrdersAppearToPrint()
    {
        const QList<PrintingRow> before = allPrintings();
        const qint64 newestBefore =
            std::max_element(before.cbegin(), before.cend(), [](const auto &a, const auto &b) {
                return a.id < b.id;
            })->id;
        QVERIFY(pollUntil([newestBefore](const QList<PrintingRow> &rows) {
            return std::any_of(rows.cbegin(), rows.cend(), [newestBefore](const PrintingRow &row) {
                return row.id > newestBefore && row.status == u"to_print"_s;
            });
        }));
    }

    void downloadedTicketIsPdfAndGetsPrinted()
    {
        const QList<PrintingRow> rows = allPrintings();
        const auto waiting = std::find_if(rows.cbegin(), rows.cend(), [](const PrintingRow &row) {
            return row.status == u"to_print"_s;
        });
        QVERIFY(waiting != rows.cend());
        const qint64 printingId = waiting->id;

        const auto answer = waitForTask(m_api->ticketPdf(printingId));
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QVERIFY2(answer->body.startsWith("%PDF-"), answer->body.left(16).constData());
        QCOMPARE(answer->header("Content-Type").value_or(QByteArray()), "application/pdf");

        QVERIFY(pollUntil([printingId](const QList<PrintingRow> &now) {
            return std::any_of(now.cbegin(), now.cend(), [printingId](const PrintingRow &row) {
                return row.id == printingId && row.status == u"printed"_s;
            });
        }));
    }

    void unknownTicketIsNotFound()
    {
        const auto answer = waitForTask(m_api->ticketPdf(1));
        QVERIFY(answer);
        QCOMPARE(answer->status, 404);
    }

    void manifestAnnouncesANewerVersion()
    {
        const auto answer = waitForTask(m_api->updateManifest());
        QVERIFY(answer);
        QCOMPARE(answer->status, 200);
        QVERIFY(BackendApi::decodeManifest(*answer));

        const auto update = waitForTask(UpdateService::checkForUpdates(*m_api, u"0.1.0"_s));
        QVERIFY(update);
        QCOMPARE(update->version, u"9.9.0"_s);
        QCOMPARE(update->url, m_origin + u"/descargas"_s);
        QCOMPARE(update->notes.count(u'\n'), 1);
    }
};

QTEST_GUILESS_MAIN(TestDemoBackend)
#include "tst_demo_backend.moc"
