/*
 * Parses a log file once, in the constructor, into bordered records and stray lines; the queries
 * then work on that stored result. Borders are recognised after plain() has removed the colours,
 * while the stored lines keep them, so tests can compare colours too. record() and coloured()
 * build the expected side of such comparisons.
 */
#include "log_file_records.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString topBorder = u"┌"_s + QString(79, u'─');
const QString divider = u"├"_s + QString(79, u'┄');
const QString bottomBorder = u"└"_s + QString(79, u'─');

} // namespace

LogFileRecords::LogFileRecords(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty one: no records and no strays.
    if (file.open(QIODevice::ReadOnly))
        m_text = QString::fromUtf8(file.readAll());
    QStringList lines = m_text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QStringList open;
    for (const QString &line : lines) {
        const QString bare = plain(line);
        if (bare == topBorder) {
            // A second top border means the open record was cut short. Top, a, top, b, bottom
            // gives the strays top and a, and one record of three lines.
            m_strays += open;
            open = {line};
        } else if (open.isEmpty()) {
            m_strays.append(line);
        } else {
            open.append(line);
            if (bare == bottomBorder) {
                m_records.append(open);
                open.clear();
            }
        }
    }
    m_strays += open;
}

QList<QStringList> LogFileRecords::withMessageLine(const QString &messageLine) const
{
    QList<QStringList> found;
    for (const QStringList &record : m_records) {
        for (const QString &line : record) {
            if (plain(line) == messageLine) {
                found.append(record);
                // A record holding the line twice is still found once.
                break;
            }
        }
    }
    return found;
}

QString LogFileRecords::plainText() const
{
    return plain(m_text);
}

QString LogFileRecords::plain(const QString &line)
{
    static const QRegularExpression colour(u"\x1B\\[[0-9;]*m"_s);
    return QString(line).remove(colour);
}

QStringList LogFileRecords::coloured(const QStringList &lines, int colour)
{
    QStringList result;
    for (const QString &line : lines)
        result.append(u"\x1B[38;5;%1m"_s.arg(colour) + line + u"\x1B[0m"_s);
    return result;
}

QStringList LogFileRecords::record(const QString &callSite, const QStringList &messageLines)
{
    QStringList lines{topBorder};
    // Without a call site the divider goes too, so one message line makes three lines instead of
    // five.
    if (!callSite.isEmpty())
        lines += {u"│ #0   "_s + callSite, divider};
    for (const QString &line : messageLines)
        lines.append(u"│ "_s + line);
    lines.append(bottomBorder);
    return lines;
}
