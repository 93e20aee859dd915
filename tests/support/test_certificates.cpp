#include "test_certificates.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QStringList ecKey{u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s};

} // namespace

const TestCertificates &TestCertificates::instance()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = u"cannot create a temporary folder"_s;
        return;
    }
    if (!generate())
        return;
    m_ca = QSslCertificate(readFile(path(u"ca.pem"_s)), QSsl::Pem);
    m_trustedServer = loadIdentity(u"server"_s);
    m_untrustedServer = loadIdentity(u"rogue-server"_s);
    m_addressOnlyServer = loadIdentity(u"address-only-server"_s);
    if (m_ca.isNull() || m_trustedServer.key.isNull() || m_untrustedServer.key.isNull() ||
        m_addressOnlyServer.key.isNull())
        m_error = u"generated certificates do not load"_s;
}

QString TestCertificates::caFile() const
{
    return path(u"ca.pem"_s);
}

bool TestCertificates::generate()
{
    return writeExtensions(
               u"server.ext"_s,
               "DNS:localhost,DNS:xn--caf-dma.localhost,DNS:shop-backend.test,IP:127.0.0.1") &&
           writeExtensions(u"address-only.ext"_s, "IP:127.0.0.1") &&
           makeCa(u"ca"_s, u"/CN=Quelmora Test CA"_s) &&
           makeCa(u"rogue-ca"_s, u"/CN=Untrusted Test CA"_s) &&
           makeServer(u"server"_s, u"ca"_s, u"/CN=localhost"_s, u"server.ext"_s) &&
           makeServer(u"rogue-server"_s, u"rogue-ca"_s, u"/CN=localhost"_s, u"server.ext"_s) &&
           makeServer(u"address-only-server"_s, u"ca"_s, u"/CN=Quelmora Test Server"_s,
                      u"address-only.ext"_s);
}

bool TestCertificates::writeExtensions(const QString &fileName, const QByteArray &names)
{
    QFile extensions(path(fileName));
    if (!extensions.open(QIODevice::WriteOnly)) {
        m_error = u"cannot write "_s + fileName;
        return false;
    }
    extensions.write("subjectAltName=" + names +
                     "\n"
                     "basicConstraints=critical,CA:FALSE\n"
                     "keyUsage=critical,digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n");
    return true;
}

bool TestCertificates::makeCa(const QString &name, const QString &subject)
{
    return openssl(QStringList{u"req"_s, u"-x509"_s} + ecKey +
                   QStringList{u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, subject, u"-keyout"_s,
                               path(name + u".key"_s), u"-out"_s, path(name + u".pem"_s),
                               u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                               u"keyUsage=critical,keyCertSign,cRLSign"_s});
}

bool TestCertificates::makeServer(const QString &name, const QString &caName,
                                  const QString &subject, const QString &extensionsFile)
{
    return openssl(QStringList{u"req"_s} + ecKey +
                   QStringList{u"-nodes"_s, u"-subj"_s, subject, u"-keyout"_s,
                               path(name + u".key"_s), u"-out"_s, path(name + u".csr"_s)}) &&
           openssl({u"x509"_s, u"-req"_s, u"-in"_s, path(name + u".csr"_s), u"-CA"_s,
                    path(caName + u".pem"_s), u"-CAkey"_s, path(caName + u".key"_s),
                    u"-CAcreateserial"_s, u"-days"_s, u"2"_s, u"-extfile"_s, path(extensionsFile),
                    u"-out"_s, path(name + u".pem"_s)});
}

bool TestCertificates::openssl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(u"openssl"_s, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = u"openssl %1 failed: %2"_s.arg(arguments.first(),
                                                 QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QString TestCertificates::path(const QString &fileName) const
{
    return m_dir.filePath(fileName);
}

TestIdentity TestCertificates::loadIdentity(const QString &name) const
{
    return {QSslCertificate(readFile(path(name + u".pem"_s)), QSsl::Pem),
            QSslKey(readFile(path(name + u".key"_s)), QSsl::Ec, QSsl::Pem)};
}
