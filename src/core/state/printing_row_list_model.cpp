#include "state/printing_row_list_model.h"

namespace quelmora {

void PrintingRowListModel::setRows(const QList<PrintingRow> &rows)
{
    const int kept = int(qMin(rows.size(), m_rows.size()));
    for (int i = 0; i < kept; ++i) {
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(i), index(i));
    }
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, kept, int(rows.size()) - 1);
        m_rows.append(rows.mid(kept));
        endInsertRows();
    } else if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, kept, int(m_rows.size()) - 1);
        m_rows.resize(kept);
        endRemoveRows();
    }
}

int PrintingRowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PrintingRowListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PrintingRow &row = m_rows[index.row()];
    switch (role) {
    case DateTimeRole:
        return row.dateTime;
    case OrderRole:
        return row.order;
    case AmountRole:
        return row.amount;
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> PrintingRowListModel::roleNames() const
{
    return {{DateTimeRole, "dateTime"},
            {OrderRole, "order"},
            {AmountRole, "amount"},
            {IdRole, "printingId"}};
}

} // namespace quelmora
