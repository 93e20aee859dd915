#pragma once

#include "tickets/ticket_pipeline.h"
#include "logging/log_level.h"
#include "net/endpoint_settings.h"
#include "printing/memory_printing_service.h"
#include "state/app_root.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_context.h"
#include "state/screen_navigator.h"
#include "stores/memory_preferences_store.h"

#include "backend_fixture.h"
#include "gated_credential_store.h"
#include "log_capture.h"

#include <map>
#include <memory>

// What a test of the program's screens shares: the backend (a trusted HTTPS test server on
// 127.0.0.1 and the program's backend connection aimed at it, see BackendFixture), a log the
// test reads, and what main() hands the program: in-memory stores and printing service. Over
// these a test either
// - makes a screen state alone with context(): the app-wide state, the overlay and a print
//   pipeline made here, and this fixture as the navigator, which counts the screens asked
//   for; or
// - makes the whole root with makeRoot(): an AppRoot over the same stores and printing service,
//   aimed at the same server, with its own app-wide state, overlay and pipeline.
class ProgramFixture : public BackendFixture, public quelmora::ScreenNavigator
{
public:
    ProgramFixture();
    ~ProgramFixture() override;
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;

    // The program's root over the fixture's stores and printing service, its first screen (the
    // login screen) started; endpoints() unless told otherwise. A root made before goes first.
    // Its toasts stay until dismissed, so that none goes away while a test looks at it.
    quelmora::AppRoot &makeRoot();
    quelmora::AppRoot &makeRoot(const quelmora::EndpointSettings &endpoints);
    // The root made last; none before makeRoot().
    [[nodiscard]] quelmora::AppRoot *root() const { return m_root.get(); }

    // What a screen made alone works with, over the fixture's printing service or another one
    // (such as the real one), with that service's pipeline() or one of the test's own.
    [[nodiscard]] quelmora::ScreenContext context();
    [[nodiscard]] quelmora::ScreenContext context(quelmora::PrintingService &printingService);
    [[nodiscard]] quelmora::ScreenContext context(quelmora::PrintingService &printingService,
                                                  quelmora::TicketPipeline &pipeline);
    // The ticket pipeline of the contexts over a printing service (the fixture's when none):
    // one per service, with its journal in memory, made when first asked for.
    [[nodiscard]] quelmora::TicketPipeline &
    pipeline(quelmora::PrintingService *printingService = nullptr);
    // A pipeline of the test's own over the fixture's backend and a printing service (the
    // fixture's when none), with pipelineTimings, its journal opened at journalPath: what one
    // run of the program has; a test restarts the program by making another on the same file.
    [[nodiscard]] std::unique_ptr<quelmora::TicketPipeline>
    openPipeline(const QString &journalPath,
                   quelmora::PrintingService *printingService = nullptr);

    // Every log line written since the fixture was made (or last cleared), by line.
    [[nodiscard]] QStringList logLines() const { return m_log.lines(); }
    // The same lines joined by line feeds.
    [[nodiscard]] QString logText() const { return m_log.text(); }
    void clearLog() { m_log.clear(); }
    // The messages logged at level that contain text.
    [[nodiscard]] QStringList logged(quelmora::LogLevel level, const QString &text = {}) const
    {
        return m_log.logged(level, text);
    }

    void showLoginPage() override { ++loginPagesShown; }
    void showHomePage() override { ++homePagesShown; }

private:
    // The log and the app-wide state first: waits still in flight when the network goes end
    // on them, as they would in the program, where they outlive every request.
    LogCapture m_log;

public:
    quelmora::MyAppState appState;
    quelmora::LoadingOverlayState overlay;
    quelmora::MemoryPreferencesStore preferences;
    // Answers at once, as the memory store does, until the test holds its steps.
    GatedCredentialStore credentials;
    quelmora::MemoryPrintingService printing;
    // Timings given to every pipeline made from now on.
    quelmora::TicketPipeline::Timings pipelineTimings;
    int loginPagesShown = 0;
    int homePagesShown = 0;

private:
    std::map<quelmora::PrintingService *, std::unique_ptr<quelmora::TicketPipeline>> m_pipelines;
    std::unique_ptr<quelmora::AppRoot> m_root;
};
