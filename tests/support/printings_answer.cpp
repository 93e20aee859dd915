#include "printings_answer.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// A JSON string, escaped as JSON escapes it.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

QByteArray printingsAnswer(const QList<PrintingsAnswerRow> &rows)
{
    QByteArray data;
    for (const PrintingsAnswerRow &row : rows) {
        if (!data.isEmpty())
            data += ',';
        const QString order = row.order.isEmpty() ? u"#"_s + QString::number(row.id) : row.order;
        // The id is written as it is: a double would round ids past 2^53.
        data += '[' + jsonString(row.date) + ',' + jsonString(order) + ',' +
                jsonString(row.amount) + ',' + jsonString(row.customer) + ',' +
                jsonString(row.status) + ',' + QByteArray::number(row.id) + ']';
    }
    return R"({"data":[)" + data + "]}";
}

QByteArray printingsAnswer(qint64 id, const QString &status)
{
    return printingsAnswer({PrintingsAnswerRow{.id = id, .status = status}});
}
