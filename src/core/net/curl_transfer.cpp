#include "net/curl_transfer.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// The system's language first, then English, then any.
QByteArray systemAcceptLanguage()
{
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == u"C"_s)
        return "en,*";
    if (locale.startsWith(u"en-"_s))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

// Worked out once for the whole run.
const QByteArray &acceptLanguage()
{
    static const QByteArray language = systemAcceptLanguage();
    return language;
}

bool isSafeHeaderText(const QByteArray &text)
{
    return !text.contains('\r') && !text.contains('\n');
}

bool isTlsFailure(CURLcode code)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

} // namespace

CurlTransfer::CurlTransfer(TransferRequest request)
    : m_request(std::move(request))
    , m_easy(curl_easy_init())
{
    configure();
}

CurlTransfer::~CurlTransfer()
{
    curl_easy_cleanup(m_easy);
    curl_slist_free_all(m_headers);
}

std::optional<RequestFailure> CurlTransfer::refusal(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"https"_s || scheme == u"http"_s))
        return std::nullopt;
    return RequestFailure::connectionFailure(u"connection failed: unsupported URL "_s +
                                             url.toDisplayString());
}

void CurlTransfer::configure()
{
    CURL *easy = m_easy;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The host goes in its ASCII form, so that a name in any script needs nothing more.
    curl_easy_setopt(easy, CURLOPT_URL, m_request.url.toEncoded(QUrl::RemoveFragment).constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maximumRedirects);
    // Never less safe than where the request started.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     m_request.url.scheme() == u"https"_s ? "https" : "http,https");
    // One connection per request, opened for it and closed after it; HTTP/2 would multiplex.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The key exchange in the TLS library's own order of preference, as browsers have it, so
    // that a handshake costs the same on every counter: a machine-wide setting that puts P-384
    // first makes each handshake about 3 ms slower on both ends, for no gain the counter needs.
    curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, keyExchangeGroups);
    m_request.trust->apply(easy);
    // What the network stack sent, so that peers see what they saw before. libcurl decodes
    // the codings it asks for, before the body callback counts the bytes.
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    setHeaders();
    setProxy();
    if (m_request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_request.body.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::setHeaders()
{
    bool hasAccept = false;
    m_headers = curl_slist_append(m_headers, "Accept-Language: " + acceptLanguage());
    for (const auto &[name, value] : m_request.headers) {
        // A line break would end the header and start another the caller never wrote.
        if (!isSafeHeaderText(name) || !isSafeHeaderText(value))
            continue;
        hasAccept = hasAccept || name.compare("Accept", Qt::CaseInsensitive) == 0;
        m_headers = curl_slist_append(m_headers, name + ": " + value);
    }
    // libcurl's own additions that the network stack never sent.
    if (!hasAccept)
        m_headers = curl_slist_append(m_headers, "Accept:");
    m_headers = curl_slist_append(m_headers, "Expect:");
    // The peer closes the connection after the answer, as the client does.
    m_headers = curl_slist_append(m_headers, "Connection: close");
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
}

void CurlTransfer::setProxy()
{
    // The answer of a proxy to CONNECT is not the server's.
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!m_request.proxy)
        return;
    curl_easy_setopt(m_easy, CURLOPT_PROXY, m_request.proxy->url.constData());
    if (!m_request.proxy->user.isEmpty()) {
        curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME, m_request.proxy->user.constData());
        curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD, m_request.proxy->password.constData());
    }
}

size_t CurlTransfer::onHeader(char *data, size_t size, size_t count, void *transfer)
{
    static_cast<CurlTransfer *>(transfer)->readHeaderLine(QByteArrayView(data, size * count));
    return size * count;
}

size_t CurlTransfer::onBody(char *data, size_t size, size_t count, void *transfer)
{
    // Anything but the full count makes libcurl stop the transfer.
    return static_cast<CurlTransfer *>(transfer)->readBody(QByteArrayView(data, size * count))
               ? size * count
               : 0;
}

void CurlTransfer::readHeaderLine(QByteArrayView line)
{
    line = line.trimmed();
    if (line.isEmpty())
        return;
    // Each answer of a redirect chain (or an interim one) starts anew: only the last is kept.
    if (line.startsWith("HTTP/")) {
        m_answer = HttpAnswer();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    const QByteArray name = line.first(colon).trimmed().toByteArray();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    // A field given more than once is one field whose values are listed, as the network stack
    // gave them.
    for (auto &[knownName, knownValue] : m_answer.headers) {
        if (knownName.compare(name, Qt::CaseInsensitive) == 0) {
            knownValue +=
                (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
            return;
        }
    }
    m_answer.headers.emplaceBack(name, value);
}

bool CurlTransfer::readBody(QByteArrayView bytes)
{
    // Decoded bytes: a small gzip body that inflates past the limit is stopped at the limit.
    if (m_answer.body.size() + bytes.size() > m_request.bodyLimit) {
        m_overLimit = true;
        m_answer.body.clear();
        return false;
    }
    m_answer.body.append(bytes);
    return true;
}

Result<HttpAnswer> CurlTransfer::outcome(CURLcode code)
{
    if (m_overLimit)
        return RequestFailure::bodyOverLimit(m_request.bodyLimit);
    if (code != CURLE_OK)
        return failure(code);
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    m_answer.status = int(status);
    return std::move(m_answer);
}

RequestFailure CurlTransfer::failure(CURLcode code) const
{
    const QString reason =
        QString::fromUtf8(m_error[0] != '\0' ? m_error : curl_easy_strerror(code));
    if (isTlsFailure(code))
        return RequestFailure::connectionFailure(u"TLS handshake failed: "_s + reason);
    switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
        return RequestFailure::connectionFailure(
            u"too many redirects: more than %1"_s.arg(maximumRedirects));
    case CURLE_UNSUPPORTED_PROTOCOL:
        return redirectFailure();
    case CURLE_PARTIAL_FILE:
        return RequestFailure::connectionFailure(
            u"connection failed: the connection closed before the answer was complete"_s);
    case CURLE_BAD_CONTENT_ENCODING:
        return RequestFailure::formatFailure(u"the answer's body does not decode: "_s + reason);
    default:
        return RequestFailure::connectionFailure(u"connection failed: "_s + reason);
    }
}

RequestFailure CurlTransfer::redirectFailure() const
{
    // The first URL was checked before it went out: a refused protocol is a redirect's.
    const char *current = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &current);
    const QUrl target = QUrl::fromEncoded(QByteArray(current ? current : ""));
    if (m_request.url.scheme() == u"https"_s && target.scheme() == u"http"_s)
        return RequestFailure::connectionFailure(u"connection failed: insecure redirect"_s);
    return RequestFailure::connectionFailure(u"connection failed: redirect to an invalid URL"_s);
}

} // namespace quelmora
