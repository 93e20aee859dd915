#include "csv_row.h"

using namespace Qt::StringLiterals;

namespace quelmora {

QString csvField(const QString &value)
{
    const bool quoted = value.contains(u',') || value.contains(u'"') || value.contains(u'\n') ||
                        value.contains(u'\r') || value.startsWith(u' ') || value.endsWith(u' ');
    if (!quoted)
        return value;
    QString escaped = value;
    escaped.replace(u"\""_s, u"\"\""_s);
    return u'"' + escaped + u'"';
}

QString csvTextField(const QString &value)
{
    static const QString formulaStarts = u"=+-@\t\r"_s;
    if (!value.isEmpty() && formulaStarts.contains(value.front()))
        return csvField(u'\'' + value);
    return csvField(value);
}

QByteArray csvRow(const QStringList &fields)
{
    return fields.join(u',').toUtf8() + "\r\n";
}

} // namespace quelmora
