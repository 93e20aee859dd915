#include "demo_backend_process.h"

#include "net/backend_api.h"

#include "backend_endpoints.h"
#include "test_certificates.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

DemoBackendProcess::~DemoBackendProcess()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool DemoBackendProcess::start(const QStringList &options)
{
    const TestCertificates &certificates = TestCertificates::instance();
    if (!certificates.isValid()) {
        m_error = certificates.error();
        return false;
    }
    const QString cert = m_dir.filePath(u"server.pem"_s);
    const QString key = m_dir.filePath(u"server.key"_s);
    if (!m_dir.isValid() || !writeFile(cert, certificates.trustedServer().certificate.toPem()) ||
        !writeFile(key, certificates.trustedServer().key.toPem())) {
        m_error = u"the server certificate cannot be written"_s;
        return false;
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromUtf8(DEMO_BACKEND),
                    QStringList{u"--port"_s, u"0"_s, u"--cert"_s, cert, u"--key"_s, key} + options);
    if (!m_process.waitForStarted()) {
        m_error = m_process.errorString();
        return false;
    }
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(20000)) {
            m_error = u"the demo backend said nothing"_s;
            return false;
        }
    }
    const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
    if (!first.startsWith(u"listening on "_s)) {
        m_error = first;
        return false;
    }
    m_origin = first.mid(u"listening on "_s.size());
    return true;
}

QList<qint64> DemoBackendProcess::printingsWithStatus(qint64 displayId, const QString &status) const
{
    QList<qint64> ids;
    QProcess curl;
    curl.start(
        u"curl"_s,
        {u"-s"_s, u"--cacert"_s, TestCertificates::instance().caFile(),
         quelmora::BackendApi::printingsUrl(backendEndpointsAt(m_origin), displayId).toString()});
    curl.waitForFinished(20000);
    // Rows read [date, order, amount, customer, status, id].
    static const QRegularExpression row(u"\"([a-z_]+)\",(\\d+)\\]"_s);
    for (const auto &match : row.globalMatch(QString::fromUtf8(curl.readAllStandardOutput()))) {
        if (match.captured(1) == status)
            ids.append(match.captured(2).toLongLong());
    }
    return ids;
}

int DemoBackendProcess::downloadsOf(qint64 printingId)
{
    m_log += QString::fromUtf8(m_process.readAllStandardOutput());
    return int(m_log.count(u"ticket of printing %1 "_s.arg(printingId)));
}
