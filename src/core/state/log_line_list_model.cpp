#include "state/log_line_list_model.h"

#include "state/view_theme.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// The length of the longest run of lines that ends `before` and starts `after`: how many lines
// the two lists share across a shift. Knuth–Morris–Pratt over lines, so that a log full of
// repeated border lines costs no more than one with none.
qsizetype overlapOf(const QStringList &before, const QStringList &after)
{
    const qsizetype patternLength = after.size();
    if (patternLength == 0 || before.isEmpty())
        return 0;
    // fallback[i]: the longest proper prefix of after[0..i] that is also a suffix of it.
    QList<qsizetype> fallback(patternLength, 0);
    for (qsizetype i = 1, matched = 0; i < patternLength; ++i) {
        while (matched > 0 && after[i] != after[matched])
            matched = fallback[matched - 1];
        if (after[i] == after[matched])
            ++matched;
        fallback[i] = matched;
    }
    qsizetype matched = 0;
    for (const QString &line : before) {
        if (matched == patternLength)
            matched = fallback[matched - 1];
        while (matched > 0 && line != after[matched])
            matched = fallback[matched - 1];
        if (line == after[matched])
            ++matched;
    }
    return matched;
}

} // namespace

QColor LogLineListModel::colourOf(const QString &line)
{
    const QString lower = line.toLower();
    if (line.contains("[E]"_L1) || lower.contains("error"_L1))
        return QColor::fromRgba(ViewTheme::consoleErrorRgba);
    if (line.contains("[W]"_L1) || lower.contains("warn"_L1))
        return QColor::fromRgba(ViewTheme::consoleWarningRgba);
    if (line.contains("[I]"_L1) || lower.contains("info"_L1))
        return QColor::fromRgba(ViewTheme::consoleInfoRgba);
    return QColor::fromRgba(ViewTheme::consoleTextRgba);
}

void LogLineListModel::setLines(const QStringList &snapshot)
{
    const qsizetype kept = overlapOf(m_lines, snapshot);
    if (kept == 0 && !m_lines.isEmpty() && !snapshot.isEmpty()) {
        // Nothing in common: one reset is cheaper than removing and inserting everything.
        beginResetModel();
        m_lines = snapshot;
        endResetModel();
        return;
    }
    const qsizetype dropped = m_lines.size() - kept;
    if (dropped > 0) {
        beginRemoveRows({}, 0, int(dropped) - 1);
        m_lines.remove(0, dropped);
        endRemoveRows();
    }
    if (snapshot.size() > kept) {
        beginInsertRows({}, int(kept), int(snapshot.size()) - 1);
        m_lines.append(snapshot.mid(kept));
        endInsertRows();
    }
}

int LogLineListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LogLineListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &line = m_lines[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return line;
    case ColourRole:
        return colourOf(line);
    default:
        return {};
    }
}

QHash<int, QByteArray> LogLineListModel::roleNames() const
{
    return {{TextRole, "text"}, {ColourRole, "colour"}};
}

} // namespace quelmora
