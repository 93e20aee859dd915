#include "log_record_formatter.h"

#include "call_site.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

constexpr qsizetype dividerLength = 80;

QString divider(char16_t first, char16_t rest)
{
    return QString(1, QChar(first)) + QString(dividerLength - 1, QChar(rest));
}

const QString &topBorder()
{
    static const QString line = divider(u'\u250C', u'\u2500');
    return line;
}

const QString &middleDivider()
{
    static const QString line = divider(u'\u251C', u'\u2504');
    return line;
}

const QString &bottomBorder()
{
    static const QString line = divider(u'\u2514', u'\u2500');
    return line;
}

const QString &sideBorder()
{
    static const QString text = u"\u2502 "_s;
    return text;
}

void colourise(QStringList &lines, int colour)
{
    const QString start = u"\x1B[38;5;"_s + QString::number(colour) + u'm';
    const QString end = u"\x1B[0m"_s;
    for (QString &line : lines)
        line = start + line + end;
}

} // namespace

LogRecordFormatter::LogRecordFormatter(bool colours)
    : m_colours(colours)
{}

QStringList LogRecordFormatter::format(LogLevel level, const QString &message,
                                       const std::source_location &where) const
{
    return format(level, message, describeCallSite(where));
}

QStringList LogRecordFormatter::format(LogLevel level, const QString &message,
                                       const QString &callSite) const
{
    const QString prefix = sideBorder() + levelSymbol(level) + u' ';
    // Only the line feed splits: a carriage return stays part of its line.
    const QList<QStringView> pieces = QStringView(message).split(u'\n');

    QStringList lines;
    lines.reserve(pieces.size() + 4);
    lines.append(topBorder());
    if (!callSite.isEmpty()) {
        lines.append(sideBorder() + u"#0   "_s + callSite);
        lines.append(middleDivider());
    }
    for (const QStringView piece : pieces)
        lines.append(QString(prefix).append(piece));
    lines.append(bottomBorder());

    if (const std::optional<int> colour = levelColour(level); m_colours && colour)
        colourise(lines, *colour);
    return lines;
}

} // namespace quelmora
