#pragma once

#include "models/display.h"
#include "state/screen_context.h"

#include <chrono>

namespace quelmora {

class DisplayPageState;
class PollerService;

// What the displays screen keeps for one loaded display: a poller for the display and the page
// it feeds. Removing the slot removes the page first (it unsubscribes and stops the poller) and
// then releases the poller; both objects are deleted once the event loop is back, so that the
// views over them go first.
class DisplaySlot
{
public:
    // Creates the poller and the page; the page starts the poller.
    DisplaySlot(const Display &display, ScreenContext context,
                std::chrono::milliseconds pollInterval);
    ~DisplaySlot();
    DisplaySlot(const DisplaySlot &) = delete;
    DisplaySlot &operator=(const DisplaySlot &) = delete;

    [[nodiscard]] const Display &display() const { return m_display; }
    // A display whose name changed keeps its slot.
    void setDisplay(const Display &display) { m_display = display; }
    [[nodiscard]] DisplayPageState *page() const { return m_page; }
    [[nodiscard]] PollerService *poller() const { return m_poller; }

private:
    Display m_display;
    PollerService *m_poller = nullptr;
    DisplayPageState *m_page = nullptr;
};

} // namespace quelmora
