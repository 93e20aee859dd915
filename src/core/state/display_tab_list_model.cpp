#include "state/display_tab_list_model.h"

#include "state/display_page_state.h"

#include <QSet>

namespace quelmora {

DisplayTabListModel::~DisplayTabListModel() = default;

const DisplaySlot *DisplayTabListModel::slotOf(qint64 displayId) const
{
    const int row = rowOf(displayId);
    return row < 0 ? nullptr : m_slots.at(row).get();
}

void DisplayTabListModel::reconcile(const QList<Display> &displays, const SlotFactory &createSlot)
{
    QList<Display> wanted;
    QSet<qint64> wantedIds;
    for (const Display &display : displays) {
        if (!wantedIds.contains(display.id)) {
            wantedIds.insert(display.id);
            wanted.append(display);
        }
    }

    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!wantedIds.contains(m_slots.at(row)->display().id))
            dropRow(row);
    }

    // Rows before target already match wanted; each step puts wanted[target] in place.
    for (int target = 0; target < wanted.size(); ++target) {
        const Display &display = wanted.at(target);
        const int row = rowOf(display.id);
        if (row < 0) {
            beginInsertRows({}, target, target);
            m_slots.insert(m_slots.begin() + target, createSlot(display));
            endInsertRows();
            continue;
        }
        if (row != target) {
            beginMoveRows({}, row, row, {}, target);
            auto slot = std::move(m_slots.at(row));
            m_slots.erase(m_slots.begin() + row);
            m_slots.insert(m_slots.begin() + target, std::move(slot));
            endMoveRows();
        }
        if (m_slots.at(target)->display() != display) {
            m_slots.at(target)->setDisplay(display);
            const QModelIndex changed = index(target);
            Q_EMIT dataChanged(changed, changed, {NameRole});
        }
    }
}

void DisplayTabListModel::clear()
{
    for (int row = rowCount() - 1; row >= 0; --row)
        dropRow(row);
}

int DisplayTabListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_slots.size());
}

QVariant DisplayTabListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DisplaySlot &slot = *m_slots.at(index.row());
    switch (role) {
    case DisplayIdRole:
        return slot.display().id;
    case NameRole:
    case Qt::DisplayRole:
        return slot.display().name;
    case PageRole:
        return QVariant::fromValue(slot.page());
    default:
        return {};
    }
}

QHash<int, QByteArray> DisplayTabListModel::roleNames() const
{
    return {{DisplayIdRole, "displayId"}, {NameRole, "name"}, {PageRole, "page"}};
}

int DisplayTabListModel::rowOf(qint64 displayId) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (m_slots.at(row)->display().id == displayId)
            return row;
    }
    return -1;
}

// The view lets go of the row before its slot goes.
void DisplayTabListModel::dropRow(int row)
{
    beginRemoveRows({}, row, row);
    std::unique_ptr<DisplaySlot> slot = std::move(m_slots.at(row));
    m_slots.erase(m_slots.begin() + row);
    endRemoveRows();
}

} // namespace quelmora
