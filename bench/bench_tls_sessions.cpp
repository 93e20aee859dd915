// The client's CPU time per HTTPS request, one connection each as the program makes them, with
// a full TLS handshake every time and with the session of the connection before resumed. The
// server is the TLS status server of the tests (Python's ssl module, that is OpenSSL) on
// 127.0.0.1, in a process of its own, so
// the process's CPU time (getrusage: the GUI thread and the network thread) is the client's
// alone; a Qt server could not resume a session. The server gives no sessions to resume in the
// first case; fullHandshakesAsBefore is the client as it was before it kept sessions (a plain
// network access manager with its settings), for reference in the same run.
//
// The program trusts the system's CAs (libcurl reads the system's bundle file once and keeps it
// between connections); a private deployment's extra CAs make the client write a bundle of the
// system's CAs and the extra ones, read once as well. The cases "...SystemTrust" measure the
// first way: they put the test CA into the system's trust as update-ca-certificates does (a
// file in /etc/ssl/certs under its hash, and at the end of the bundle) for their run and take it
// out again, so they only run as root and when QUELMORA_BENCH_SYSTEM_TRUST=1 is set; the other
// cases use an extra CA.
//
// One iteration is one request, from asking to the whole answer. Counters:
//   cpu_ms_per_request  the process's CPU time (user and system) per request
//   resumed             the share of requests whose connection resumed a session
// Run it as
//   build/bench/bench_tls_sessions --benchmark_repetitions=3
//   --benchmark_report_aggregates_only=true
#include "net/endpoint_settings.h"
#include "net/http_client.h"

#include "task_wait.h"
#include "test_certificates.h"
#include "tls_status_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

constexpr qint64 pageLimit = 1024 * 1024;

qint64 processCpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval &t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_usec * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

enum class Trust { ExtraCa, System };

// The test CA in the system's certificate folder, under the name the TLS library looks up,
// and in the system's bundle, for as long as this lives.
class SystemTrustedCa
{
public:
    static constexpr const char *bundle = "/etc/ssl/certs/ca-certificates.crt";

    explicit SystemTrustedCa(const QSslCertificate &ca)
    {
        QFile bundleFile(QString::fromLatin1(bundle));
        if (!bundleFile.open(QIODevice::ReadOnly))
            return;
        m_bundle = bundleFile.readAll();
        bundleFile.close();
        if (!bundleFile.open(QIODevice::Append) || bundleFile.write(ca.toPem()) <= 0)
            return;
        m_bundleChanged = true;
        QProcess openssl;
        openssl.start(u"openssl"_s, {u"x509"_s, u"-hash"_s, u"-noout"_s});
        openssl.write(ca.toPem());
        openssl.closeWriteChannel();
        if (!openssl.waitForFinished() || openssl.exitCode() != 0)
            return;
        const QString hash = QString::fromLatin1(openssl.readAllStandardOutput().trimmed());
        QFile file(u"/etc/ssl/certs/%1.0"_s.arg(hash));
        if (file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(ca.toPem()) <= 0)
            return;
        m_path = file.fileName();
    }
    ~SystemTrustedCa()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
        QFile bundleFile(QString::fromLatin1(bundle));
        if (m_bundleChanged && bundleFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            bundleFile.write(m_bundle);
    }
    SystemTrustedCa(const SystemTrustedCa &) = delete;
    SystemTrustedCa &operator=(const SystemTrustedCa &) = delete;

    [[nodiscard]] bool isInstalled() const { return !m_path.isEmpty(); }

private:
    QString m_path;
    QByteArray m_bundle;
    bool m_bundleChanged = false;
};

void requestOverANewConnection(benchmark::State &state, TlsStatusServer::Sessions sessions,
                               Trust trust = Trust::ExtraCa)
{
    const TestCertificates &certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        state.SkipWithError(qPrintable(certificates.error()));
        return;
    }
    std::optional<SystemTrustedCa> systemCa;
    if (trust == Trust::System) {
        if (qEnvironmentVariableIntValue("QUELMORA_BENCH_SYSTEM_TRUST") != 1 || geteuid() != 0) {
            state.SkipWithError("needs root and QUELMORA_BENCH_SYSTEM_TRUST=1");
            return;
        }
        systemCa.emplace(certificates.ca());
        if (!systemCa->isInstalled()) {
            state.SkipWithError("cannot put the test CA into /etc/ssl/certs");
            return;
        }
    }
    TlsStatusServer server(certificates.trustedServer(), sessions);
    if (!server.start()) {
        state.SkipWithError(qPrintable(server.error()));
        return;
    }
    HttpClient client;
    if (trust == Trust::ExtraCa)
        client.setExtraCaCertificates({certificates.ca()});
    const QUrl url = server.url(u"/"_s);
    // The first request makes the full handshake that later ones may resume.
    if (!TestSupport::waitForTask(client.get(url, pageLimit)).isOk()) {
        state.SkipWithError("the server does not answer");
        return;
    }
    qint64 cpuNs = 0;
    int resumed = 0;
    for (auto _ : state) {
        const qint64 before = processCpuNs();
        const auto answer = TestSupport::waitForTask(client.get(url, pageLimit));
        cpuNs += processCpuNs() - before;
        if (!answer.isOk()) {
            state.SkipWithError(qPrintable(answer.failure().description()));
            return;
        }
        resumed += answer->body == "Reused" ? 1 : 0;
    }
    state.counters["cpu_ms_per_request"] = double(cpuNs) / 1e6 / double(state.iterations());
    state.counters["resumed"] = double(resumed) / double(state.iterations());
}

// The reference: requests as the client made them before it kept sessions, one shared network
// stack connection object per host and no session offered, each a full handshake.
void fullHandshakesAsBefore(benchmark::State &state)
{
    const TestCertificates &certificates = TestCertificates::instance();
    TlsStatusServer server(certificates.trustedServer(), TlsStatusServer::Sessions::NotResumable);
    if (!certificates.isValid() || !server.start()) {
        state.SkipWithError("no server");
        return;
    }
    QNetworkAccessManager manager;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() +
                                    QList<QSslCertificate>{certificates.ca()});
    QNetworkRequest request(server.url(u"/"_s));
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setSslConfiguration(configuration);
    const auto get = [&]() {
        QNetworkReply *reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    get();
    qint64 cpuNs = 0;
    int resumed = 0;
    for (auto _ : state) {
        const qint64 before = processCpuNs();
        const QByteArray body = get();
        cpuNs += processCpuNs() - before;
        resumed += body == "Reused" ? 1 : 0;
    }
    state.counters["cpu_ms_per_request"] = double(cpuNs) / 1e6 / double(state.iterations());
    state.counters["resumed"] = double(resumed) / double(state.iterations());
}

void fullHandshakes(benchmark::State &state)
{
    requestOverANewConnection(state, TlsStatusServer::Sessions::NotResumable);
}

void resumedSessions(benchmark::State &state)
{
    requestOverANewConnection(state, TlsStatusServer::Sessions::Resumable);
}

void fullHandshakesSystemTrust(benchmark::State &state)
{
    requestOverANewConnection(state, TlsStatusServer::Sessions::NotResumable, Trust::System);
}

void resumedSessionsSystemTrust(benchmark::State &state)
{
    requestOverANewConnection(state, TlsStatusServer::Sessions::Resumable, Trust::System);
}

} // namespace

BENCHMARK(fullHandshakesAsBefore)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(fullHandshakes)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(resumedSessions)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(fullHandshakesSystemTrust)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(resumedSessionsSystemTrust)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
