#include "net/body_text.h"

#include "net/media_type.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Names and aliases from the IANA character set registry.
constexpr std::array utf8Names{"utf-8", "csutf8"};
constexpr std::array latin1Names{"iso_8859-1:1987", "iso-ir-100", "iso_8859-1",
                                 "iso-8859-1",      "latin1",     "l1",
                                 "ibm819",          "cp819",      "csisolatin1"};
constexpr std::array usAsciiNames{
    "us-ascii",  "iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso_646.irv:1991",
    "iso646-us", "us",       "ibm367",         "cp367",          "csascii"};

template<std::size_t N>
bool listed(const std::array<const char *, N> &names, const QByteArray &lowerName)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char *name) { return lowerName == name; });
}

} // namespace

Result<BodyText::Charset> BodyText::charsetFor(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return Charset::Latin1;
    const auto mediaType = MediaType::parse(*contentType);
    if (!mediaType) {
        return RequestFailure::formatFailure(
            u"Content-Type \"%1\" does not parse"_s.arg(QString::fromLatin1(*contentType)));
    }
    const auto charsetName = mediaType->parameter("charset");
    if (!charsetName) {
        const bool isJson = mediaType->type() == "application" && mediaType->subtype() == "json";
        return isJson ? Charset::Utf8 : Charset::Latin1;
    }
    return charsetByName(*charsetName).value_or(Charset::Latin1);
}

std::optional<BodyText::Charset> BodyText::charsetByName(QByteArrayView name)
{
    const QByteArray lowerName = name.toByteArray().toLower();
    if (listed(utf8Names, lowerName))
        return Charset::Utf8;
    if (listed(latin1Names, lowerName))
        return Charset::Latin1;
    if (listed(usAsciiNames, lowerName))
        return Charset::UsAscii;
    return std::nullopt;
}

Result<QString> BodyText::decode(const QByteArray &bytes, Charset charset)
{
    switch (charset) {
    case Charset::Utf8:
        if (!bytes.isValidUtf8())
            return RequestFailure::formatFailure(u"body is not valid UTF-8"_s);
        return QString::fromUtf8(bytes);
    case Charset::UsAscii: {
        const auto high = std::find_if(bytes.cbegin(), bytes.cend(),
                                       [](char c) { return static_cast<unsigned char>(c) > 127; });
        if (high != bytes.cend()) {
            return RequestFailure::formatFailure(
                u"body byte %1 is not US-ASCII"_s.arg(high - bytes.cbegin()));
        }
        return QString::fromLatin1(bytes);
    }
    case Charset::Latin1:
        break;
    }
    return QString::fromLatin1(bytes);
}

} // namespace quelmora
