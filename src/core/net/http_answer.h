#pragma once

#include "net/body_text.h"
#include "net/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace quelmora {

// A complete HTTP answer, whatever its status.
struct HttpAnswer
{
    using Header = std::pair<QByteArray, QByteArray>;

    int status = 0;
    QList<Header> headers;
    QByteArray body;

    // The first header of that name (compared case-insensitively), if any.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;

    // What a log line quotes of a body: at most this many of its bytes.
    static constexpr qsizetype logExcerptBytes = 2048;

    // The body read as text in the charset its Content-Type selects.
    [[nodiscard]] Result<QString> text() const;

    // The body as text for a log line: the text of at most its first logExcerptBytes bytes (cut
    // between characters), followed by "… (N bytes more)" when that is not all of it. The whole
    // body must decode, as for text().
    [[nodiscard]] Result<QString> textForLog() const;

    // The body read as text and parsed as JSON; unreadable text or invalid JSON is a format
    // failure.
    [[nodiscard]] Result<nlohmann::json> json() const;
};

} // namespace quelmora
