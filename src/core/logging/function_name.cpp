#include "function_name.h"

#include <algorithm>
#include <vector>

namespace quelmora {

namespace {

// Where a character of a signature stands: outside every bracket pair, inside one, or inside an
// operator name such as "operator<" or "operator bool", whose brackets and blanks are part of
// the name.
enum class Place : unsigned char { TopLevel, Nested, OperatorName };

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isOpening(char c)
{
    return c == '(' || c == '<' || c == '[' || c == '{';
}

bool isClosing(char c)
{
    return c == ')' || c == '>' || c == ']' || c == '}';
}

// Length of the operator name that begins at `pos`, or 0 when none begins there.
std::size_t operatorNameLength(std::string_view s, std::size_t pos)
{
    constexpr std::string_view keyword = "operator";
    if (s.substr(pos, keyword.size()) != keyword || (pos > 0 && isIdentifierChar(s[pos - 1])))
        return 0;
    std::size_t end = pos + keyword.size();
    if (end < s.size() && isIdentifierChar(s[end]))
        return 0;
    while (end < s.size() && s[end] == ' ')
        ++end;
    if (s.substr(end, 2) == "()" || s.substr(end, 2) == "[]")
        return end + 2 - pos;
    // Conversion operators name a type that may carry template arguments; symbolic operators
    // ("<", "<<", "->") end where their parameter list begins.
    const bool namesType = end < s.size() && isIdentifierChar(s[end]);
    int angles = 0;
    for (; end < s.size(); ++end) {
        const char c = s[end];
        if (c == '(' && angles == 0)
            break;
        if (namesType && c == '<')
            ++angles;
        else if (namesType && c == '>')
            --angles;
    }
    return end - pos;
}

std::vector<Place> classify(std::string_view s)
{
    std::vector<Place> places(s.size(), Place::Nested);
    int depth = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t length = operatorNameLength(s, i); length > 0) {
            std::fill_n(places.begin() + static_cast<std::ptrdiff_t>(i), length,
                        depth == 0 ? Place::OperatorName : Place::Nested);
            i += length;
            continue;
        }
        if (isClosing(s[i]))
            depth = std::max(depth - 1, 0);
        places[i] = depth == 0 ? Place::TopLevel : Place::Nested;
        if (isOpening(s[i]))
            ++depth;
        ++i;
    }
    return places;
}

std::size_t findTopLevel(std::string_view s, const std::vector<Place> &places, char c,
                         std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == c && places[i] == Place::TopLevel)
            return i;
    }
    return std::string_view::npos;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// GCC appends the template arguments of the instance as " [with T = int]".
std::size_t templateBindingsStart(std::string_view s, const std::vector<Place> &places)
{
    for (std::size_t i = findTopLevel(s, places, '['); i != std::string_view::npos;
         i = findTopLevel(s, places, '[', i + 1)) {
        if (i > 0 && s[i - 1] == ' ' && s.substr(i + 1, 5) == "with ")
            return i - 1;
    }
    return s.size();
}

// One part of a qualified name: "bar(int) const" gives "bar", "<lambda(int)>" gives "<lambda>".
std::string cleanComponent(std::string_view s, const std::vector<Place> &places, std::size_t begin,
                           std::size_t end)
{
    const std::string_view part = trimmed(s.substr(begin, end - begin));
    if (part.starts_with("<lambda") || part.starts_with("(lambda"))
        return "<lambda>";
    if (!part.empty() && isOpening(part.front()))
        return std::string(part); // "{anonymous}", "(anonymous namespace)"
    const std::size_t parameters = findTopLevel(s.substr(0, end), places, '(', begin);
    if (parameters == std::string_view::npos)
        return std::string(part);
    return std::string(trimmed(s.substr(begin, parameters - begin)));
}

std::string cleanQualifiedName(std::string_view s, const std::vector<Place> &places,
                               std::size_t begin)
{
    std::string name;
    std::size_t componentBegin = begin;
    for (std::size_t i = begin; i <= s.size(); ++i) {
        const bool separator = i + 1 < s.size() && s[i] == ':' && s[i + 1] == ':' &&
                               places[i] == Place::TopLevel && places[i + 1] == Place::TopLevel;
        if (!separator && i < s.size())
            continue;
        if (!name.empty())
            name += "::";
        name += cleanComponent(s, places, componentBegin, i);
        componentBegin = i + 2;
        ++i;
    }
    return name;
}

// The first top-level parenthesis that opens a parameter list; Clang writes unnamed scopes in
// parentheses too ("(anonymous namespace)", "(lambda at f.cpp:9:4)").
std::size_t parameterListStart(std::string_view s, const std::vector<Place> &places)
{
    std::size_t i = findTopLevel(s, places, '(');
    while (i != std::string_view::npos && (s.substr(i + 1).starts_with("anonymous namespace") ||
                                           s.substr(i + 1).starts_with("lambda at ")))
        i = findTopLevel(s, places, '(', i + 1);
    return i;
}

} // namespace

std::string cleanFunctionName(std::string_view signature)
{
    std::string_view s = trimmed(signature);
    std::vector<Place> places = classify(s);
    s = trimmed(s.substr(0, templateBindingsStart(s, places)));
    places.resize(s.size());

    const std::size_t parameters = parameterListStart(s, places);
    const std::size_t limit = std::min(parameters, s.size());
    // The name starts after the return type and specifiers, which end at a top-level blank.
    std::size_t begin = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        if (s[i] == ' ' && places[i] == Place::TopLevel)
            begin = i + 1;
    }
    if (parameters != std::string_view::npos && parameters == begin &&
        (s.substr(parameters + 1, 1) == "*" || s.substr(parameters + 1, 1) == "&")) {
        // "void (* ns::f(int))(char)": a function that returns a function pointer.
        const std::size_t close = findTopLevel(s, places, ')', parameters + 1);
        std::string_view inner = s.substr(parameters + 1, close - parameters - 1);
        while (!inner.empty() &&
               (inner.front() == '*' || inner.front() == '&' || inner.front() == ' '))
            inner.remove_prefix(1);
        return cleanFunctionName(inner);
    }
    return cleanQualifiedName(s, places, begin);
}

} // namespace quelmora
