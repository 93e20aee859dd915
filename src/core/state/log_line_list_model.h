#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The lines the log console shows, oldest first, each with its colour.
//
// The memory log keeps its last 1000 lines, so a new snapshot is nearly always the previous one
// with lines added at the end and, once the cap is reached, as many dropped from the front. A
// snapshot therefore removes and inserts rows at the two ends instead of resetting the list, so
// the view keeps the delegates of the lines that stay.
class LogLineListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the log console")

public:
    enum Role { TextRole = Qt::UserRole + 1, ColourRole };

    using QAbstractListModel::QAbstractListModel;

    // The colour of a line: the first rule that matches decides. "[E]" or "error" red, "[W]" or
    // "warn" orange, "[I]" or "info" light blue, otherwise white at 70 %. The tags are matched as
    // written, the words in any case and inside longer words.
    [[nodiscard]] static QColor colourOf(const QString &line);

    // Replaces the lines by snapshot.
    void setLines(const QStringList &snapshot);
    [[nodiscard]] const QStringList &lines() const { return m_lines; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_lines;
};

} // namespace quelmora
