#pragma once

#include "tickets/ticket_pipeline.h"
#include "logging/log_level.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "printing/memory_printing_service.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_context.h"
#include "state/screen_navigator.h"
#include "stores/memory_credential_store.h"
#include "stores/memory_preferences_store.h"

#include "backend_fixture.h"

#include <map>
#include <memory>

// What the screen-state tests share: a trusted HTTPS backend on 127.0.0.1 with the program's
// backend connection aimed at it (the BackendFixture), in-memory stores and printing service,
// the app-wide state and overlay, and a logger whose lines the test can read.
class ScreenFixture : public BackendFixture, public quelmora::ScreenNavigator
{
public:
    ScreenFixture();
    ~ScreenFixture() override;
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    [[nodiscard]] quelmora::ScreenContext context();
    // The same with another printing service, such as the real one.
    [[nodiscard]] quelmora::ScreenContext context(quelmora::PrintingService &printingService);
    // The print dispatcher of the contexts over a printing service: one per service, with its
    // journal in memory, made when first asked for.
    [[nodiscard]] quelmora::TicketPipeline &
    pipeline(quelmora::PrintingService *printingService = nullptr);

    // Every log line written since the fixture was made (or last cleared), by line.
    [[nodiscard]] QStringList logLines() const { return m_logLines->logLines(); }
    void clearLog() { m_logLines->clearLogLines(); }
    // The messages logged at level that contain text.
    [[nodiscard]] QStringList logged(quelmora::LogLevel level, const QString &text) const;

    void showLoginPage() override { ++loginPagesShown; }
    void showHomePage() override { ++homePagesShown; }

private:
    // The log and the app-wide state first: waits still in flight when the network goes end
    // on them, as they would in the program, where they outlive every request.
    std::shared_ptr<quelmora::MemoryLogOutput> m_logLines;
    std::unique_ptr<quelmora::Logger> m_logger;

public:
    quelmora::MyAppState appState;
    quelmora::LoadingOverlayState overlay;
    quelmora::MemoryPreferencesStore preferences;
    quelmora::MemoryCredentialStore credentials;
    quelmora::MemoryPrintingService printing;
    // Timings given to every dispatcher made from now on.
    quelmora::TicketPipeline::Timings pipelineTimings;
    int loginPagesShown = 0;
    int homePagesShown = 0;

private:
    std::map<quelmora::PrintingService *, std::unique_ptr<quelmora::TicketPipeline>> m_dispatchers;
};
