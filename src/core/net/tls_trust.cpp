#include "net/tls_trust.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryFile>

namespace quelmora {

namespace {

QByteArray pemBundle(const QList<QSslCertificate> &certificates)
{
    QByteArray bundle;
    for (const QSslCertificate &certificate : certificates)
        bundle += certificate.toPem();
    return bundle;
}

// A file of the bundle that stays after this returns, or an empty name when none could be written.
QString writeBundleFile(const QByteArray &bundle)
{
    QTemporaryFile file;
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    if (file.write(bundle) != bundle.size() || !file.flush()) {
        file.remove();
        return {};
    }
    return file.fileName();
}

} // namespace

TlsTrust::TlsTrust(const QList<QSslCertificate> &extraCertificates)
    : m_share(curl_share_init())
{
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (extraCertificates.isEmpty())
        return;
    // libcurl takes one list of CAs in place of the system's, so the system's go in too.
    const QByteArray bundle =
        pemBundle(QSslConfiguration::systemCaCertificates() + extraCertificates);
    m_bundleFile = writeBundleFile(bundle);
    if (m_bundleFile.isEmpty())
        m_bundle = bundle;
}

TlsTrust::~TlsTrust()
{
    curl_share_cleanup(m_share);
    if (!m_bundleFile.isEmpty())
        QFile::remove(m_bundleFile);
}

void TlsTrust::apply(CURL *easy) const
{
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    // Without a folder of CAs, libcurl keeps the parsed CAs of its file for the next connection
    // instead of parsing them for each. The file holds every CA the folder does.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (!m_bundleFile.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(m_bundleFile).constData());
    } else if (!m_bundle.isEmpty()) {
        curl_blob blob{const_cast<char *>(m_bundle.constData()), size_t(m_bundle.size()),
                       CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
}

} // namespace quelmora
