#include "sign_in_fixture.h"

#include "backend_endpoints.h"

#include "test_certificates.h"

#include <QTcpServer>

using namespace Qt::StringLiterals;
using namespace quelmora;

SignInFixture::SignInFixture()
    : m_logLines(std::make_shared<MemoryLogOutput>())
    , m_logger(std::make_unique<Logger>(LogRecordFormatter(false),
                                        std::vector<std::shared_ptr<LogOutput>>{m_logLines}))
{
    logger = m_logger.get();
    const TestCertificates &certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        m_error = certificates.error();
        return;
    }
    m_server = std::make_unique<TestHttpsServer>(certificates.trustedServer());
    if (!m_server->listen())
        m_error = u"the test server does not listen"_s;
    // A port that was free a moment ago: connecting to it is refused.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost))
        m_closedPort = probe.serverPort();
}

SignInFixture::~SignInFixture()
{
    if (logger == m_logger.get())
        logger = nullptr;
}

EndpointSettings SignInFixture::settings() const
{
    return backendEndpointsAt(*m_server);
}

EndpointSettings SignInFixture::unreachableSettings() const
{
    EndpointSettings unreachable = settings();
    unreachable.apiBase = u"https://127.0.0.1:%1/api/v1"_s.arg(m_closedPort);
    return unreachable;
}

QString SignInFixture::logText() const
{
    return m_logLines->logLines().join(u'\n');
}

QByteArray SignInFixture::userJson(const QString &email)
{
    return R"({"id":5,"email":")" + email.toUtf8() + R"(","shops":[]})";
}

QByteArray SignInFixture::manifestJson(const QString &version)
{
    return R"({"version":")" + version.toUtf8() +
           R"(","url":"https://example.com/setup.exe","notes":"Mejoras"})";
}
