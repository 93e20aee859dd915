#pragma once

#include "models/printing_row.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The rows of a display's table. A new list updates the rows that changed and inserts or
// removes the rest at the end, so that an unchanged poll result touches no delegate.
class PrintingRowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a display page")

public:
    enum Role { DateTimeRole = Qt::UserRole + 1, OrderRole, AmountRole, IdRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<PrintingRow> &rows);
    [[nodiscard]] const QList<PrintingRow> &rows() const { return m_rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<PrintingRow> m_rows;
};

} // namespace quelmora
