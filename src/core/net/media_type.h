#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace quelmora {

// A parsed Content-Type value: type "/" subtype, then parameters introduced by ";" and written
// name "=" value, where value is a token or a quoted string. Whitespace is allowed at both ends
// and around each ";". Type, subtype and parameter names are kept in lower case.
class MediaType
{
public:
    // The media type, or nothing when the text does not follow the grammar
    // ("application/json;" with nothing after the semicolon does not).
    [[nodiscard]] static std::optional<MediaType> parse(QByteArrayView text);

    [[nodiscard]] const QByteArray &type() const { return m_type; }
    [[nodiscard]] const QByteArray &subtype() const { return m_subtype; }
    // The value of the named parameter (name compared case-insensitively; quotes and escapes
    // removed), the last one when it repeats.
    [[nodiscard]] std::optional<QByteArray> parameter(QByteArrayView name) const;

private:
    QByteArray m_type;
    QByteArray m_subtype;
    QList<std::pair<QByteArray, QByteArray>> m_parameters;
};

} // namespace quelmora
