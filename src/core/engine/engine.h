#pragma once

#include "net/backend_api.h"
#include "net/endpoint_settings.h"
#include "net/http_client.h"
#include "tickets/ticket_pipeline.h"

namespace quelmora {

class PrintingService;

// What prints, with or without a window: the connection to the backend and the ticket
// pipeline over the system's printing service. The program owns one for its whole run and
// hands it to the root state; the screens come and go over it.
class Engine
{
public:
    // Trusts the extra CAs the settings were resolved with; the CA file is not read again. The
    // printing service must outlive the engine.
    Engine(const EndpointSettings &endpoints, PrintingService &printing);
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    [[nodiscard]] HttpClient &httpClient() { return m_httpClient; }
    [[nodiscard]] BackendApi &backend() { return m_backend; }
    [[nodiscard]] PrintingService &printing() { return m_printing; }
    [[nodiscard]] TicketPipeline &pipeline() { return m_pipeline; }

    // Opens the print journal at path (memory when empty) and takes up the work an earlier run
    // left. Fails with what went wrong with the file; printing goes on even then (in memory).
    Result<void, Problem> openJournal(const QString &path);

    // The print journal's file: "print_journal.sqlite" in the program's data folder.
    [[nodiscard]] static QString journalPath();

private:
    HttpClient m_httpClient;
    BackendApi m_backend;
    PrintingService &m_printing;
    // After the backend and the printing service, which it uses until it goes.
    TicketPipeline m_pipeline;
};

} // namespace quelmora
