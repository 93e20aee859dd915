#include "journal_csv.h"

#include "csv_row.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QString timeField(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QStringList fieldsOf(const PrintRecord &record)
{
    return {QString::number(record.id),
            record.kind == PrintRecord::Kind::Automatic ? u"automatic"_s : u"manual"_s,
            QString::number(record.displayId),
            QString::number(record.printingId),
            csvTextField(record.order),
            csvTextField(record.printerUrl),
            PrintRecord::stateName(record.state),
            QString::number(record.jobId),
            QString::number(record.attempts),
            csvTextField(record.lastError),
            timeField(record.createdAt),
            timeField(record.updatedAt),
            timeField(record.nextAttemptAt)};
}

} // namespace

QByteArray journalCsv(const QList<PrintRecord> &records, const QDateTime &since)
{
    QByteArray table =
        csvRow({u"id"_s, u"kind"_s, u"display_id"_s, u"printing_id"_s, u"order"_s, u"printer"_s,
                u"state"_s, u"job_id"_s, u"attempts"_s, u"last_error"_s, u"created_at"_s,
                u"updated_at"_s, u"next_attempt_at"_s});
    for (const PrintRecord &record : records) {
        if (record.updatedAt >= since || record.createdAt >= since)
            table += csvRow(fieldsOf(record));
    }
    return table;
}

} // namespace quelmora
