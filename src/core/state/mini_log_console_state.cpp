#include "state/mini_log_console_state.h"

#include "logging/memory_log_output.h"
#include "state/screen_state.h"

using namespace Qt::StringLiterals;

namespace quelmora {

MiniLogConsoleState::MiniLogConsoleState(QObject *parent)
    : MiniLogConsoleState(*MemoryLogOutput::instance(), parent)
{}

MiniLogConsoleState::MiniLogConsoleState(MemoryLogOutput &output, QObject *parent)
    : QObject(parent)
    , m_output(&output)
{
    m_lines.setLines(output.logLines());
    connect(&output, &MemoryLogOutput::logStream, this, &MiniLogConsoleState::onSnapshot);
    // A new panel is collapsed, so the scroll that would follow its first frame finds no list
    // on screen: none is asked for.
}

int MiniLogConsoleState::panelHeight() const
{
    return m_collapsed ? collapsedPanelHeight : expandedPanelHeight;
}

QString MiniLogConsoleState::toggleIcon() const
{
    return m_collapsed ? u"expand_less"_s : u"expand_more"_s;
}

QString MiniLogConsoleState::toggleToolTip() const
{
    return m_collapsed ? u"Mostrar consola"_s : u"Ocultar consola"_s;
}

void MiniLogConsoleState::setScrollDuration(int milliseconds)
{
    if (m_scrollDuration == milliseconds)
        return;
    m_scrollDuration = milliseconds;
    Q_EMIT scrollDurationChanged();
}

void MiniLogConsoleState::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    // A scroll still waiting for its frame would otherwise land on a list that was just shown.
    setScrollPending(false);
    Q_EMIT collapsedChanged();
}

void MiniLogConsoleState::setAutoScroll(bool on)
{
    if (m_autoScroll == on)
        return;
    m_autoScroll = on;
    Q_EMIT autoScrollChanged();
    if (m_autoScroll)
        _scrollToBottom();
    else
        setScrollPending(false);
}

void MiniLogConsoleState::clear()
{
    if (m_output)
        m_output->clearLogLines();
    m_lines.setLines({});
}

void MiniLogConsoleState::frameDrawn()
{
    if (!m_scrollPending)
        return;
    setScrollPending(false);
    _scrollToBottom();
}

void MiniLogConsoleState::onSnapshot(const QStringList &snapshot)
{
    if (ownerDisposed())
        return;
    m_lines.setLines(snapshot);
    // While collapsed the frame after this snapshot has no list on screen to scroll.
    if (m_autoScroll && !m_collapsed)
        setScrollPending(true);
}

void MiniLogConsoleState::setScrollPending(bool pending)
{
    if (m_scrollPending == pending)
        return;
    m_scrollPending = pending;
    Q_EMIT scrollPendingChanged();
}

void MiniLogConsoleState::_scrollToBottom()
{
    if (m_collapsed)
        return;
    Q_EMIT scrollToEndRequested();
}

// The home screen owns the panel; once it has been replaced it is deleted only when the event
// loop is back, and a snapshot in between must not touch a panel that is no longer shown.
bool MiniLogConsoleState::ownerDisposed() const
{
    const auto *screen = qobject_cast<const ScreenState *>(parent());
    return screen && screen->isDisposed();
}

} // namespace quelmora
