#pragma once

#include "net/result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quelmora {

// How an answer's body becomes text: the character set follows from the Content-Type header,
// and decoding is strict.
class BodyText
{
public:
    enum class Charset { Utf8, Latin1, UsAscii };

    // The charset for a Content-Type header value (nothing when the answer has none, which
    // counts as application/octet-stream). JSON without a charset parameter is UTF-8; a charset
    // parameter naming one of the three known sets selects it; anything else is ISO-8859-1.
    // A header that does not parse as a media type is a format failure.
    [[nodiscard]] static Result<Charset> charsetFor(const std::optional<QByteArray> &contentType);

    // The known charset for a registered name or alias, compared case-insensitively.
    [[nodiscard]] static std::optional<Charset> charsetByName(QByteArrayView name);

    // Invalid UTF-8 under UTF-8 and bytes above 127 under US-ASCII are format failures;
    // ISO-8859-1 accepts every byte.
    [[nodiscard]] static Result<QString> decode(const QByteArray &bytes, Charset charset);
};

} // namespace quelmora
