#include "state/history_list_model.h"

#include "journal/record_transitions.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

HistoryListModel::HistoryListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_staleCheck(new QTimer(this))
{
    connect(m_staleCheck, &QTimer::timeout, this, &HistoryListModel::recheckStale);
    setStaleAfter(defaultStaleAfter);
}

void HistoryListModel::setStaleAfter(std::chrono::milliseconds staleAfter)
{
    m_staleAfter = staleAfter;
    // A waiting record joins the problems within a few seconds of becoming one.
    m_staleCheck->setInterval(std::clamp<std::chrono::milliseconds>(
        staleAfter / 4, std::chrono::milliseconds(20), std::chrono::seconds(5)));
}

void HistoryListModel::addRecords(const QList<PrintRecord> &records)
{
    for (const PrintRecord &record : records) {
        if (record.id <= 0)
            continue;
        const auto known = m_positions.constFind(record.id);
        if (known == m_positions.cend()) {
            m_positions.insert(record.id, m_records.size());
            m_records.append(record);
        } else if (m_records.at(*known).updatedAt < record.updatedAt) {
            m_records[*known] = record;
        }
    }
    rebuild();
}

void HistoryListModel::updateRecord(const PrintRecord &record)
{
    // Tickets that could not be journaled have no row.
    if (record.id <= 0)
        return;
    const QDateTime at = now();
    const auto known = m_positions.constFind(record.id);
    if (known != m_positions.cend()) {
        const qsizetype position = *known;
        const bool wasShown = rowOf(position) >= 0;
        m_records[position] = record;
        const bool shown = passes(record, at);
        if (wasShown && shown)
            Q_EMIT dataChanged(index(rowOf(position)), index(rowOf(position)));
        else if (wasShown)
            hide(position);
        else if (shown)
            show(position);
        return;
    }
    if (!m_records.isEmpty() && m_records.constLast().id > record.id) {
        // Older than the newest: only while the journal is being read.
        m_records.append(record);
        rebuild();
        return;
    }
    m_positions.insert(record.id, m_records.size());
    m_records.append(record);
    if (passes(record, at))
        show(m_records.size() - 1);
}

void HistoryListModel::setDisplayNames(QHash<qint64, QString> names)
{
    m_displayNames = std::move(names);
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {DisplayNameRole});
}

void HistoryListModel::setPrinterNames(QHash<QString, QString> names)
{
    m_printerNames = std::move(names);
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {PrinterRole});
}

void HistoryListModel::setOnlyProblems(bool onlyProblems)
{
    if (onlyProblems == m_onlyProblems)
        return;
    m_onlyProblems = onlyProblems;
    if (m_onlyProblems)
        m_staleCheck->start();
    else
        m_staleCheck->stop();
    rebuild();
}

void HistoryListModel::recheckStale()
{
    if (!m_onlyProblems)
        return;
    const QDateTime at = now();
    for (qsizetype position = 0; position < m_records.size(); ++position) {
        const PrintRecord &record = m_records.at(position);
        if (mayGoStale(record.state) && rowOf(position) < 0 && passes(record, at))
            show(position);
    }
}

std::optional<PrintRecord> HistoryListModel::record(qint64 recordId) const
{
    const auto known = m_positions.constFind(recordId);
    if (known == m_positions.cend())
        return std::nullopt;
    return m_records.at(*known);
}

QString HistoryListModel::statusText(const PrintRecord &record)
{
    using State = PrintRecord::State;
    switch (record.state) {
    case State::Printed:
        return record.kind == PrintRecord::Kind::Manual ? u"Manual"_s : u"Impreso"_s;
    case State::Queued:
    case State::Sending:
    case State::Submitting:
        return u"En cola"_s;
    case State::Downloading:
    case State::Pending:
    case State::DownloadFailed:
        return u"Pendiente"_s;
    case State::Retrying:
        return u"Reintentando"_s;
    case State::Failed:
        return u"Fallido"_s;
    case State::Cancelled:
        return u"Cancelado"_s;
    }
    return u"Fallido"_s;
}

bool HistoryListModel::isProblem(const PrintRecord &record, const QDateTime &now) const
{
    // Ended without printing, or waiting for a retry, or stuck before its first hand-over.
    if (endedUnprinted(record.state) || record.state == PrintRecord::State::Retrying)
        return true;
    if (mayGoStale(record.state))
        return !record.updatedAt.isValid() ||
               record.updatedAt.msecsTo(now) >= qint64(m_staleAfter.count());
    return false;
}

bool HistoryListModel::mayGoStale(PrintRecord::State state)
{
    // Before the printing system has the job, nothing outside the program moves the record.
    return state == PrintRecord::State::Downloading || state == PrintRecord::State::Pending;
}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PrintRecord &record = m_records.at(m_shown.at(m_shown.size() - 1 - index.row()));
    switch (role) {
    case DateTimeRole:
        return record.createdAt.toLocalTime().toString(u"dd/MM/yyyy HH:mm:ss"_s);
    case DisplayNameRole:
        return m_displayNames.value(record.displayId, QString::number(record.displayId));
    case OrderRole:
        return record.order;
    case PrinterRole:
        return printerText(record.printerUrl);
    case StatusRole:
        return statusText(record);
    case ProblemRole:
        return isProblem(record, now());
    case RecordIdRole:
        return record.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{DateTimeRole, "dateTime"}, {DisplayNameRole, "displayName"}, {OrderRole, "order"},
            {PrinterRole, "printer"},   {StatusRole, "status"},           {ProblemRole, "problem"},
            {RecordIdRole, "recordId"}};
}

bool HistoryListModel::passes(const PrintRecord &record, const QDateTime &now) const
{
    return !m_onlyProblems || isProblem(record, now);
}

int HistoryListModel::rowOf(qsizetype position) const
{
    const auto found = std::lower_bound(m_shown.cbegin(), m_shown.cend(), position);
    if (found == m_shown.cend() || *found != position)
        return -1;
    return int(m_shown.size() - 1 - (found - m_shown.cbegin()));
}

void HistoryListModel::show(qsizetype position)
{
    const auto at = std::lower_bound(m_shown.cbegin(), m_shown.cend(), position);
    const qsizetype slot = at - m_shown.cbegin();
    const int row = int(m_shown.size() - slot);
    beginInsertRows({}, row, row);
    m_shown.insert(slot, position);
    endInsertRows();
}

void HistoryListModel::hide(qsizetype position)
{
    const int row = rowOf(position);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_shown.removeAt(m_shown.size() - 1 - row);
    endRemoveRows();
}

void HistoryListModel::rebuild()
{
    beginResetModel();
    std::sort(m_records.begin(), m_records.end(),
              [](const PrintRecord &a, const PrintRecord &b) { return a.id < b.id; });
    m_positions.clear();
    m_positions.reserve(m_records.size());
    m_shown.clear();
    m_shown.reserve(m_records.size());
    const QDateTime at = now();
    for (qsizetype position = 0; position < m_records.size(); ++position) {
        const PrintRecord &record = m_records.at(position);
        m_positions.insert(record.id, position);
        if (passes(record, at))
            m_shown.append(position);
    }
    endResetModel();
}

QString HistoryListModel::printerText(const QString &printerUrl) const
{
    if (printerUrl.isEmpty())
        return u"Ninguna"_s;
    return m_printerNames.value(printerUrl, printerUrl);
}

} // namespace quelmora
