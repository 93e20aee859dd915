#include "net/backend_api.h"

#include "models/json_reading.h"
#include "net/http_client.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const HttpClient::Headers jsonHeaders{{"Content-Type", "application/json"}};

// JSON string literal: quotation mark, reverse solidus, control characters and lone surrogate
// code units escaped, everything else as is. Lone surrogates are why this is not left to the
// JSON library, which only handles valid UTF-8.
QString jsonString(QStringView text)
{
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(u'"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool pairedHigh =
            c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (pairedHigh) {
            quoted.append(c).append(text[++i]);
        } else if (c == u'"' || c == u'\\') {
            quoted.append(u'\\').append(c);
        } else if (c == u'\b') {
            quoted.append(u"\\b"_s);
        } else if (c == u'\f') {
            quoted.append(u"\\f"_s);
        } else if (c == u'\n') {
            quoted.append(u"\\n"_s);
        } else if (c == u'\r') {
            quoted.append(u"\\r"_s);
        } else if (c == u'\t') {
            quoted.append(u"\\t"_s);
        } else if (c.unicode() < 0x20 || c.isSurrogate()) {
            quoted.append(u"\\u"_s).append(
                QString::number(c.unicode(), 16).rightJustified(4, u'0'));
        } else {
            quoted.append(c);
        }
    }
    quoted.append(u'"');
    return quoted;
}

template<typename Record, typename Build>
Result<Record> decodeWith(const HttpAnswer &answer, Build build)
{
    const auto json = answer.json();
    if (!json)
        return json.failure();
    try {
        return build(*json);
    } catch (const RecordMismatch &mismatch) {
        return RequestFailure::recordMismatch(mismatch.description());
    }
}

} // namespace

BackendApi::BackendApi(HttpClient &client, EndpointSettings settings)
    : m_client(client)
    , m_settings(std::move(settings))
{}

QUrl BackendApi::signInUrl(const EndpointSettings &endpoints)
{
    return QUrl(endpoints.apiBase + u"/users/authenticate"_s);
}

QUrl BackendApi::displaysUrl(const EndpointSettings &endpoints, qint64 shopId)
{
    return QUrl(endpoints.apiBase + u"/displays/"_s + QString::number(shopId) + u"/get_by_shop"_s);
}

QUrl BackendApi::printingsUrl(const EndpointSettings &endpoints, qint64 displayId)
{
    return QUrl(endpoints.apiBase + u"/displays/"_s + QString::number(displayId) +
                u"/manage_printing"_s);
}

QUrl BackendApi::ticketUrl(const EndpointSettings &endpoints, qint64 printingId)
{
    return QUrl(endpoints.adminBase + u"/printings/"_s + QString::number(printingId) +
                u"/print.pdf"_s);
}

QUrl BackendApi::manifestUrl(const EndpointSettings &endpoints)
{
    return QUrl(endpoints.updateManifestUrl);
}

QCoro::Task<Result<HttpAnswer>> BackendApi::authenticate(const QString &email,
                                                         const QString &password) const
{
    const QUrl url = signInUrl(m_settings);
    return m_client.postText(url, jsonAnswerLimit, jsonHeaders, signInBody(email, password));
}

QCoro::Task<Result<HttpAnswer>> BackendApi::displaysOfShop(qint64 shopId) const
{
    const QUrl url = displaysUrl(m_settings, shopId);
    return m_client.get(url, jsonAnswerLimit, jsonHeaders);
}

QCoro::Task<Result<HttpAnswer>> BackendApi::printingsOfDisplay(qint64 displayId) const
{
    const QUrl url = printingsUrl(m_settings, displayId);
    return m_client.get(url, jsonAnswerLimit, jsonHeaders, RequestPriority::Poll);
}

QCoro::Task<Result<HttpAnswer>> BackendApi::ticketPdf(qint64 printingId) const
{
    const QUrl url = ticketUrl(m_settings, printingId);
    return m_client.get(url, ticketAnswerLimit, {}, RequestPriority::Ticket);
}

QCoro::Task<Result<HttpAnswer>> BackendApi::updateManifest() const
{
    const QUrl url = manifestUrl(m_settings);
    return m_client.get(url, jsonAnswerLimit);
}

QString BackendApi::signInBody(const QString &email, const QString &password)
{
    return u"{\"email\":"_s + jsonString(email) + u",\"password\":"_s + jsonString(password) + u'}';
}

Result<User> BackendApi::decodeUser(const HttpAnswer &answer)
{
    return decodeWith<User>(answer, &User::fromJson);
}

Result<QList<Display>> BackendApi::decodeDisplays(const HttpAnswer &answer)
{
    return decodeWith<QList<Display>>(answer, [](const nlohmann::json &json) {
        JsonReading::requireArray(json, u"answer"_s);
        return JsonReading::listOf<Display>(json, u"displays"_s, &Display::fromJson);
    });
}

Result<QList<PrintingRow>> BackendApi::decodePrintings(const HttpAnswer &answer)
{
    return decodeWith<QList<PrintingRow>>(answer, [](const nlohmann::json &json) {
        JsonReading::requireObject(json, u"answer"_s);
        return JsonReading::listOf<PrintingRow>(JsonReading::arrayMember(json, "data"), u"data"_s,
                                                &PrintingRow::fromJson);
    });
}

Result<UpdateManifest> BackendApi::decodeManifest(const HttpAnswer &answer)
{
    return decodeWith<UpdateManifest>(answer, &UpdateManifest::fromJson);
}

} // namespace quelmora
