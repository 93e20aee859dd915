#pragma once

#include "models/display.h"
#include "state/display_slot.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace quelmora {

class DisplayPageState;

// The tabs of the displays screen, one slot per display, keyed by the display's id. Reconciling
// with a new list edits the rows in place (removals, moves, insertions), so a view keeps the
// delegates of the displays that stay.
class DisplayTabListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the displays screen")

public:
    enum Role { DisplayIdRole = Qt::UserRole + 1, NameRole, PageRole };
    using SlotFactory = std::function<std::unique_ptr<DisplaySlot>(const Display &)>;

    using QAbstractListModel::QAbstractListModel;
    ~DisplayTabListModel() override;

    [[nodiscard]] const DisplaySlot &slotAt(int row) const { return *m_slots.at(row); }
    [[nodiscard]] const DisplaySlot *slotOf(qint64 displayId) const;

    // Makes the rows follow displays: a display id already present keeps its slot, ids no
    // longer listed lose theirs, new ids get one from createSlot. A repeated id is left out
    // after its first occurrence.
    void reconcile(const QList<Display> &displays, const SlotFactory &createSlot);
    // Removes every slot.
    void clear();

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    [[nodiscard]] int rowOf(qint64 displayId) const;
    void dropRow(int row);

    std::vector<std::unique_ptr<DisplaySlot>> m_slots;
};

} // namespace quelmora
