#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

// A server's certificate chain and private key.
struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Certificates made with the openssl command when a test process first asks for them, kept in a
// temporary folder for the life of the process: a test CA and a server certificate it signs for
// localhost, café.localhost (as xn--caf-dma.localhost), shop-backend.test and 127.0.0.1, one it
// signs for 127.0.0.1 alone, plus a second CA, trusted by nobody, with its own server certificate.
class TestCertificates
{
public:
    // Generated on first use; check isValid() before relying on it.
    [[nodiscard]] static const TestCertificates &instance();

    [[nodiscard]] bool isValid() const { return m_error.isEmpty(); }
    [[nodiscard]] const QString &error() const { return m_error; }

    // PEM file of the test CA, for settings that take a CA file.
    [[nodiscard]] QString caFile() const;
    [[nodiscard]] const QSslCertificate &ca() const { return m_ca; }
    // Signed by the test CA.
    [[nodiscard]] const TestIdentity &trustedServer() const { return m_trustedServer; }
    // Signed by the untrusted CA.
    [[nodiscard]] const TestIdentity &untrustedServer() const { return m_untrustedServer; }
    // Signed by the test CA for 127.0.0.1 only: reached as localhost, its name does not match.
    [[nodiscard]] const TestIdentity &addressOnlyServer() const { return m_addressOnlyServer; }

private:
    TestCertificates();
    bool generate();
    bool makeCa(const QString &name, const QString &subject);
    bool writeExtensions(const QString &fileName, const QByteArray &names);
    bool makeServer(const QString &name, const QString &caName, const QString &subject,
                    const QString &extensionsFile);
    bool openssl(const QStringList &arguments);
    [[nodiscard]] QString path(const QString &fileName) const;
    [[nodiscard]] TestIdentity loadIdentity(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_error;
    QSslCertificate m_ca;
    TestIdentity m_trustedServer;
    TestIdentity m_untrustedServer;
    TestIdentity m_addressOnlyServer;
};
