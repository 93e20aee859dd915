#pragma once

#include "tickets/ticket_pipeline.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "net/backend_api.h"
#include "net/endpoint_settings.h"
#include "net/http_client.h"
#include "printing/memory_printing_service.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "state/loading_overlay_state.h"
#include "state/my_app_state.h"
#include "state/screen_navigator.h"
#include "stores/memory_credential_store.h"
#include "stores/memory_preferences_store.h"

#include <QEventLoop>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

// The program's side of a displays screen, for the benchmarks: the services every page shares
// (a logger into memory, the overlay, in-memory stores and printing, the HTTP client, the
// backend, the ticket pipeline), then one poller and one display page per display. Every
// display remembers the same printer, so each page selects it as it starts.
class ProgramDisplays
{
public:
    static const quelmora::PrinterEntry printer;

    explicit ProgramDisplays(const quelmora::EndpointSettings &endpoints);
    // Polls still in flight end here, while the log and the overlay they report to still exist.
    ~ProgramDisplays();
    ProgramDisplays(const ProgramDisplays &) = delete;
    ProgramDisplays &operator=(const ProgramDisplays &) = delete;

    // Opens the pages of count displays numbered from firstDisplayId, polling at interval.
    void openPages(qint64 firstDisplayId, int count, std::chrono::milliseconds interval);

    // A list shown by a page (counted by the pages themselves; others may count theirs).
    void countPublished();
    // Runs the event loop until count more lists have been shown or the limit has passed;
    // false on the limit.
    bool waitForPublished(qint64 count, std::chrono::milliseconds limit);

    [[nodiscard]] qint64 published() const { return m_published; }
    [[nodiscard]] qint64 answered() const { return m_answered; }
    [[nodiscard]] qint64 failed() const { return m_failed; }
    [[nodiscard]] QStringList logLines() const { return m_logLines->logLines(); }

    [[nodiscard]] quelmora::BackendApi &backend() { return *m_backend; }
    [[nodiscard]] quelmora::LoadingOverlayState &overlay() { return m_overlay; }
    [[nodiscard]] quelmora::TicketPipeline &pipeline() { return *m_pipeline; }
    [[nodiscard]] const quelmora::HttpClient &client() const { return *m_client; }
    [[nodiscard]] const quelmora::MemoryPrintingService &printing() const { return m_printing; }
    [[nodiscard]] const std::vector<std::unique_ptr<quelmora::DisplayPageState>> &pages() const
    {
        return m_pages;
    }
    [[nodiscard]] quelmora::PollerService &poller(qint64 displayId) const;

private:
    class NoNavigation final : public quelmora::ScreenNavigator
    {
    public:
        void showLoginPage() override {}
        void showHomePage() override {}
    };

    std::shared_ptr<quelmora::MemoryLogOutput> m_logLines =
        std::make_shared<quelmora::MemoryLogOutput>();
    quelmora::Logger m_logger;
    quelmora::MyAppState m_appState;
    quelmora::LoadingOverlayState m_overlay;
    quelmora::MemoryPreferencesStore m_preferences;
    quelmora::MemoryCredentialStore m_credentials;
    quelmora::MemoryPrintingService m_printing;
    NoNavigation m_navigation;
    std::unique_ptr<quelmora::HttpClient> m_client = std::make_unique<quelmora::HttpClient>();
    std::unique_ptr<quelmora::BackendApi> m_backend;
    std::unique_ptr<quelmora::TicketPipeline> m_pipeline;
    std::vector<std::unique_ptr<quelmora::PollerService>> m_pollers;
    std::vector<std::unique_ptr<quelmora::DisplayPageState>> m_pages;
    qint64 m_firstDisplayId = 0;
    qint64 m_published = 0;
    qint64 m_answered = 0;
    qint64 m_failed = 0;
    qint64 m_target = 0;
    QEventLoop *m_waiting = nullptr;
};
