#include "state/display_slot.h"

#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/loading_overlay_state.h"

namespace quelmora {

DisplaySlot::DisplaySlot(const Display &display, ScreenContext context,
                         std::chrono::milliseconds pollInterval)
    : m_display(display)
    , m_poller(new PollerService(display.id, context.backend, context.loadingOverlay))
{
    m_poller->setPollInterval(pollInterval);
    m_page = new DisplayPageState(display.id, *m_poller, context);
}

DisplaySlot::~DisplaySlot()
{
    m_page->detachPoller();
    m_poller->dispose();
    // Posted in this order, so the page is deleted before the poller it points to.
    m_page->deleteLater();
    m_poller->deleteLater();
}

} // namespace quelmora
