#include "net/http_answer.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

Result<nlohmann::json> parseJson(const char *begin, const char *end)
{
    try {
        return nlohmann::json::parse(begin, end);
    } catch (const nlohmann::json::exception &error) {
        // Not only syntax errors: a number beyond the floating-point range (1e400) is reported as
        // out_of_range. The library's message starts with its own "[json.exception...] " tag.
        QString message = QString::fromUtf8(error.what());
        message.remove(0, message.indexOf(u"] "_s) + 2);
        return RequestFailure::formatFailure(u"body is not valid JSON: "_s + message);
    }
}

// The length of the longest start of bytes, at most limit long, that ends between two characters
// of the charset.
qsizetype excerptLength(const QByteArray &bytes, qsizetype limit, BodyText::Charset charset)
{
    if (bytes.size() <= limit)
        return bytes.size();
    qsizetype length = limit;
    // A UTF-8 continuation byte (10xxxxxx) never starts a character.
    if (charset == BodyText::Charset::Utf8) {
        while (length > 0 && (static_cast<unsigned char>(bytes.at(length)) & 0xC0) == 0x80)
            --length;
    }
    return length;
}

} // namespace

std::optional<QByteArray> HttpAnswer::header(QByteArrayView name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

Result<QString> HttpAnswer::text() const
{
    const auto charset = BodyText::charsetFor(header("Content-Type"));
    if (!charset)
        return charset.failure();
    return BodyText::decode(body, *charset);
}

Result<QString> HttpAnswer::textForLog() const
{
    const auto charset = BodyText::charsetFor(header("Content-Type"));
    if (!charset)
        return charset.failure();
    const auto whole = BodyText::decode(body, *charset);
    if (!whole)
        return whole.failure();
    const qsizetype length = excerptLength(body, logExcerptBytes, *charset);
    if (length == body.size())
        return whole;
    const auto excerpt = BodyText::decode(body.left(length), *charset);
    if (!excerpt)
        return excerpt.failure();
    return *excerpt + u"\u2026 (%1 bytes more)"_s.arg(body.size() - length);
}

Result<nlohmann::json> HttpAnswer::json() const
{
    const auto charset = BodyText::charsetFor(header("Content-Type"));
    if (!charset)
        return charset.failure();
    if (*charset == BodyText::Charset::Utf8) {
        // Already the parser's encoding: validate and parse the bytes without a text copy.
        if (!body.isValidUtf8())
            return RequestFailure::formatFailure(u"body is not valid UTF-8"_s);
        return parseJson(body.cbegin(), body.cend());
    }
    const auto text = BodyText::decode(body, *charset);
    if (!text)
        return text.failure();
    const QByteArray utf8 = text->toUtf8();
    return parseJson(utf8.cbegin(), utf8.cend());
}

} // namespace quelmora
