/*
 * Measures fetch and print steps with direct, blocking library calls. A Get is set up once, in its
 * constructor, and each run reuses that setup, collecting the body through a callback. The trust
 * file and the print job are built by free functions that share no state with it.
 */
#include "bare_floors.h"

#include <QFile>

#include <cups/cups.h>

using namespace Qt::StringLiterals;

namespace BareFloors {

Get::Get(const QString &url, const QString &caFile, const char *keyExchangeGroups)
    : m_easy(curl_easy_init())
    , m_share(curl_share_init())
{
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_easy_setopt(m_easy, CURLOPT_SHARE, m_share);
    // libcurl copies string options, so these temporaries may end with the statement.
    curl_easy_setopt(m_easy, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // This closes the connection after the transfer; the next option stops a request from picking
    // up an open one.
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_EC_CURVES, keyExchangeGroups);
    // Without this, libcurl's default CA directory could be trusted besides caFile.
    curl_easy_setopt(m_easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(m_easy, CURLOPT_CAINFO, QFile::encodeName(caFile).constData());
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Get::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
}

Get::~Get()
{
    // The easy handle goes first: a share handle still in use is not freed.
    curl_easy_cleanup(m_easy);
    curl_share_cleanup(m_share);
}

size_t Get::onBody(char *data, size_t size, size_t count, void *get)
{
    static_cast<Get *>(get)->m_body.append(data, qsizetype(size * count));
    // Any other count makes libcurl abort the transfer with a write error.
    return size * count;
}

std::optional<QString> Get::run()
{
    m_body.clear();
    const CURLcode code = curl_easy_perform(m_easy);
    if (code != CURLE_OK)
        return u"the bare GET failed: "_s + QString::fromUtf8(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error such as 404 still gives CURLE_OK, so the status is checked separately.
    if (status != 200)
        return u"the bare GET had status %1"_s.arg(status);
    return std::nullopt;
}

bool writeTrustBundle(const QString &extraCaFile, QIODevice &bundle)
{
    CURL *probe = curl_easy_init();
    const char *systemBundle = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemBundle);
    QFile system(QFile::decodeName(systemBundle ? systemBundle : ""));
    curl_easy_cleanup(probe);
    QFile extra(extraCaFile);
    if (!system.open(QIODevice::ReadOnly) || !extra.open(QIODevice::ReadOnly))
        return false;
    // The newline keeps the PEM markers apart if the system bundle ends without one.
    const QByteArray bytes = system.readAll() + '\n' + extra.readAll();
    return bundle.write(bytes) == bytes.size();
}

Printed print(const QString &queue, const QByteArray &pdf)
{
    const QByteArray name = queue.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), "Document", 0, nullptr);
    if (job <= 0)
        return {0, u"cupsCreateJob: "_s + QString::fromUtf8(cupsLastErrorString())};
    // The final 1 marks the job's last document. A failure here still returns the job's id, so
    // callers must test failure, not jobId.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, "Document", CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) !=
            HTTP_STATUS_CONTINUE ||
        cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE)
        return {job, u"sending the document: "_s + QString::fromUtf8(cupsLastErrorString())};
    return {job, {}};
}

} // namespace BareFloors
