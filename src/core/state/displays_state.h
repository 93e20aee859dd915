#pragma once

#include "models/display.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The displays of the last successful load of the displays screen, in the backend's order.
// Replaced as a whole; one instance lives as long as its screen.
class DisplaysState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the displays screen")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const QList<Display> &displays() const { return m_displays; }
    // Replaces the list and notifies once through displaysChanged().
    void setDisplays(QList<Display> displays);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void displaysChanged();

private:
    QList<Display> m_displays;
};

} // namespace quelmora
