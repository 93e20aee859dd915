#include "tls_status_server.h"

#include <QDeadlineTimer>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

TlsStatusServer::TlsStatusServer(const TestIdentity &identity, Sessions sessions)
    : m_sessions(sessions)
{
    if (!m_dir.isValid() ||
        !writeFile(m_dir.filePath(u"cert.pem"_s), identity.certificate.toPem()) ||
        !writeFile(m_dir.filePath(u"key.pem"_s), identity.key.toPem()))
        m_error = u"cannot write the server's identity"_s;
}

TlsStatusServer::~TlsStatusServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

bool TlsStatusServer::start()
{
    if (!m_error.isEmpty())
        return false;
    QStringList arguments{QStringLiteral(TLS_STATUS_SERVER), u"--cert"_s,
                          m_dir.filePath(u"cert.pem"_s), u"--key"_s, m_dir.filePath(u"key.pem"_s)};
    if (m_sessions == Sessions::NotResumable)
        arguments << u"--no-sessions"_s;
    m_process.start(u"python3"_s, arguments);
    if (!m_process.waitForStarted()) {
        m_error = u"python3 does not start: "_s + m_process.errorString();
        return false;
    }
    // Its first line names the port, once it listens.
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    while (!output.contains('\n') && !deadline.hasExpired() &&
           m_process.waitForReadyRead(int(deadline.remainingTime())))
        output += m_process.readAllStandardOutput();
    if (!output.startsWith("listening ")) {
        m_error = u"the TLS status server does not listen: "_s + QString::fromLocal8Bit(output) +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_port = quint16(output.mid(10).trimmed().toUInt());
    return m_port != 0;
}

QUrl TlsStatusServer::url(const QString &path) const
{
    return QUrl(u"https://127.0.0.1:%1%2"_s.arg(m_port).arg(path));
}
