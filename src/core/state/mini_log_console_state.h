#pragma once

#include "state/log_line_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

class MemoryLogOutput;

// The collapsible log console at the bottom of the home screen: the memory log's lines at
// creation, then every snapshot it announces, colour-coded.
//
// Scrolling to the end is decided here and carried out by the view, which tells this state
// when a frame has been drawn: a snapshot that arrives while the list is shown and autoscroll
// is on asks for a scroll after the next frame, so that the end includes the new lines; turning
// autoscroll on asks for one at once. Expanding the panel does not scroll.
class MiniLogConsoleState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(bool autoScroll READ autoScroll WRITE setAutoScroll NOTIFY autoScrollChanged)
    Q_PROPERTY(int panelHeight READ panelHeight NOTIFY collapsedChanged)
    Q_PROPERTY(int collapsedHeight READ collapsedHeight CONSTANT)
    Q_PROPERTY(int expandedHeight READ expandedHeight CONSTANT)
    Q_PROPERTY(QString toggleIcon READ toggleIcon NOTIFY collapsedChanged)
    Q_PROPERTY(QString toggleToolTip READ toggleToolTip NOTIFY collapsedChanged)
    Q_PROPERTY(LogLineListModel *lines READ lines CONSTANT)
    Q_PROPERTY(bool scrollPending READ scrollPending NOTIFY scrollPendingChanged)
    Q_PROPERTY(
        int scrollDuration READ scrollDuration WRITE setScrollDuration NOTIFY scrollDurationChanged)

public:
    // The header bar alone, and the header with the list under it.
    static constexpr int collapsedPanelHeight = 26;
    static constexpr int expandedPanelHeight = 180;
    static constexpr int defaultScrollDuration = 150;

    // Follows the process-wide memory log.
    explicit MiniLogConsoleState(QObject *parent = nullptr);
    // Follows output, which must outlive the panel.
    explicit MiniLogConsoleState(MemoryLogOutput &output, QObject *parent = nullptr);

    [[nodiscard]] bool collapsed() const { return m_collapsed; }
    [[nodiscard]] bool autoScroll() const { return m_autoScroll; }
    [[nodiscard]] int panelHeight() const;
    [[nodiscard]] static int collapsedHeight() { return collapsedPanelHeight; }
    [[nodiscard]] static int expandedHeight() { return expandedPanelHeight; }
    // Material Icons ligatures: an upward chevron while collapsed, a downward one while expanded.
    [[nodiscard]] QString toggleIcon() const;
    [[nodiscard]] QString toggleToolTip() const;
    [[nodiscard]] LogLineListModel *lines() { return &m_lines; }
    // A scroll waits for the next drawn frame.
    [[nodiscard]] bool scrollPending() const { return m_scrollPending; }
    // Milliseconds of the eased scroll to the end.
    [[nodiscard]] int scrollDuration() const { return m_scrollDuration; }

    void setScrollDuration(int milliseconds);

    // The toggle button: collapses or expands the panel; never scrolls.
    Q_INVOKABLE void toggleCollapsed();
    // The check box; turning autoscroll on scrolls to the end at once.
    Q_INVOKABLE void setAutoScroll(bool on);
    // The clear button: empties the memory log and the list. No snapshot follows; the next
    // record's snapshot brings only that record's lines.
    Q_INVOKABLE void clear();
    // Told by the view after each frame drawn while a scroll is pending.
    Q_INVOKABLE void frameDrawn();

Q_SIGNALS:
    void collapsedChanged();
    void autoScrollChanged();
    void scrollPendingChanged();
    void scrollDurationChanged();
    // The view animates its list to the end over scrollDuration with an ease-out curve.
    void scrollToEndRequested();

private:
    void onSnapshot(const QStringList &snapshot);
    void setScrollPending(bool pending);
    // Scrolls the list to its end if it is on screen.
    void _scrollToBottom();
    [[nodiscard]] bool ownerDisposed() const;

    QPointer<MemoryLogOutput> m_output;
    LogLineListModel m_lines;
    bool m_collapsed = true;
    bool m_autoScroll = true;
    bool m_scrollPending = false;
    int m_scrollDuration = defaultScrollDuration;
};

} // namespace quelmora
