#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <curl/curl.h>

#include <memory>

namespace quelmora {

// One setting of the trusted CAs and the TLS sessions proven under it. A resumed session skips
// the verification of the peer's certificates, so a session never outlives the trust it was
// proven under: when the CAs change, a new TlsTrust starts with no sessions, and transfers still
// running under the old one keep it alive until they end.
//
// Its share handle is used only by the transfer thread, one transfer at a time, and needs no
// locks.
class TlsTrust
{
public:
    // The system's CAs, plus the extra ones when there are any.
    explicit TlsTrust(const QList<QSslCertificate> &extraCertificates = {});
    ~TlsTrust();
    TlsTrust(const TlsTrust &) = delete;
    TlsTrust &operator=(const TlsTrust &) = delete;

    // Gives a transfer's handle this trust and its TLS session cache.
    void apply(CURL *easy) const;

private:
    CURLSH *m_share;
    // With extra CAs, a bundle file of the system's CAs and the extra ones: libcurl keeps the
    // parsed CAs of a file between connections, but parses CAs given in memory each time. In
    // memory only when the file cannot be written.
    QString m_bundleFile;
    QByteArray m_bundle;
};

} // namespace quelmora
