#include "tickets/hand_over_order.h"

#include <algorithm>

namespace quelmora {

void HandOverOrder::set(qint64 displayId, qint64 printingId, Phase phase)
{
    m_displays[displayId][printingId] = phase;
    Q_EMIT changed();
}

void HandOverOrder::placeFetching(qint64 displayId, qint64 printingId)
{
    set(displayId, printingId, Phase::Fetching);
}

void HandOverOrder::markReady(qint64 displayId, qint64 printingId)
{
    set(displayId, printingId, Phase::Ready);
}

void HandOverOrder::beginHandOver(qint64 displayId, qint64 printingId)
{
    set(displayId, printingId, Phase::HandingOver);
}

bool HandOverOrder::isTurnOf(qint64 displayId, qint64 printingId) const
{
    const auto display = m_displays.constFind(displayId);
    if (display == m_displays.cend())
        return false;
    const auto own = display->find(printingId);
    if (own == display->end() || own->second != Phase::Ready)
        return false;
    // Every earlier ticket has gone, and no later one is half handed over.
    if (own != display->begin())
        return false;
    return std::none_of(display->begin(), display->end(),
                        [](const auto &entry) { return entry.second == Phase::HandingOver; });
}

void HandOverOrder::leave(qint64 displayId, qint64 printingId)
{
    const auto display = m_displays.find(displayId);
    if (display == m_displays.end() || display->erase(printingId) == 0)
        return;
    if (display->empty())
        m_displays.erase(display);
    Q_EMIT changed();
}

bool HandOverOrder::isPlaced(qint64 displayId, qint64 printingId) const
{
    const auto display = m_displays.constFind(displayId);
    return display != m_displays.cend() && display->count(printingId) > 0;
}

} // namespace quelmora
