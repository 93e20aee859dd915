#include "state/displays_state.h"

namespace quelmora {

void DisplaysState::setDisplays(QList<Display> displays)
{
    beginResetModel();
    m_displays = std::move(displays);
    endResetModel();
    Q_EMIT displaysChanged();
}

int DisplaysState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_displays.size());
}

QVariant DisplaysState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Display &display = m_displays.at(index.row());
    switch (role) {
    case IdRole:
        return display.id;
    case NameRole:
    case Qt::DisplayRole:
        return display.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> DisplaysState::roleNames() const
{
    return {{IdRole, "displayId"}, {NameRole, "name"}};
}

} // namespace quelmora
