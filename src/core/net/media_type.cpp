/*
 * Parses a Content-Type value in one pass from left to right and looks up its parameters
 * afterwards. A Scanner holds the only position in the caller's bytes; parse asks it for one piece
 * after another, and the first piece that does not fit ends the parse with nothing, never with a
 * partial result.
 */
#include "net/media_type.h"

namespace quelmora {

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isWhitespace(char c)
{
    return c == ' ' || c == '\t';
}

// quoted-string text: tab, space and visible characters except '"' and '\', plus obs-text.
bool isQuotedTextChar(char c)
{
    // Unsigned, since bytes from 0x80 up would be negative where char is signed and would fail the
    // comparison with 0x21.
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || c == ' ' || (byte >= 0x21 && byte != '"' && byte != '\\' && byte != 0x7f);
}

bool isEscapableChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || c == ' ' || (byte >= 0x21 && byte != 0x7f);
}

class Scanner
{
public:
    explicit Scanner(QByteArrayView text)
        : m_text(text)
    {}

    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }

    void skipWhitespace()
    {
        while (!atEnd() && isWhitespace(m_text[m_pos]))
            ++m_pos;
    }

    bool consume(char c)
    {
        if (atEnd() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    // Takes the longest run of token characters. On failure the position has not moved, so parse
    // can try a quoted string at the same place.
    std::optional<QByteArray> token()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isTokenChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return std::nullopt;
        return m_text.sliced(start, m_pos - start).toByteArray();
    }

    std::optional<QByteArray> quotedString()
    {
        if (!consume('"'))
            return std::nullopt;
        QByteArray value;
        while (!atEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return value;
            if (c == '\\') {
                // The end is checked before the next byte is read, because a backslash as the last
                // byte escapes nothing. The text "a\"b" yields a"b.
                if (atEnd() || !isEscapableChar(m_text[m_pos]))
                    return std::nullopt;
                value.append(m_text[m_pos++]);
            } else if (isQuotedTextChar(c)) {
                value.append(c);
            } else {
                return std::nullopt;
            }
        }
        return std::nullopt; // no closing quote
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<MediaType> MediaType::parse(QByteArrayView text)
{
    Scanner scanner(text);
    MediaType result;
    scanner.skipWhitespace();
    const auto type = scanner.token();
    if (!type || !scanner.consume('/'))
        return std::nullopt;
    const auto subtype = scanner.token();
    if (!subtype)
        return std::nullopt;
    result.m_type = type->toLower();
    result.m_subtype = subtype->toLower();
    scanner.skipWhitespace();
    while (scanner.consume(';')) {
        scanner.skipWhitespace();
        const auto name = scanner.token();
        if (!name || !scanner.consume('='))
            return std::nullopt;
        auto value = scanner.token();
        if (!value)
            value = scanner.quotedString();
        if (!value)
            return std::nullopt;
        // Only the name is lowered; the value keeps its case, and a repeated name is stored again.
        result.m_parameters.append({name->toLower(), *value});
        scanner.skipWhitespace();
    }
    // The loop stops at the first byte that is not a semicolon, so "text/html x" fails here.
    if (!scanner.atEnd())
        return std::nullopt;
    return result;
}

std::optional<QByteArray> MediaType::parameter(QByteArrayView name) const
{
    const QByteArray wanted = name.toByteArray().toLower();
    // Searched from the back, so "a/b;x=1;x=2" gives 2 for x.
    for (auto it = m_parameters.crbegin(); it != m_parameters.crend(); ++it) {
        if (it->first == wanted)
            return it->second;
    }
    return std::nullopt;
}

} // namespace quelmora
