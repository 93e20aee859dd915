/*
 * Wires the HTTP client, the backend and the ticket pipeline together; the members are built in
 * the header's order, so each exists before the one that takes it.
 */
#include "engine/engine.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quelmora {

Engine::Engine(const EndpointSettings &endpoints, PrintingService &printing)
    : m_backend(m_httpClient, endpoints)
    , m_printing(printing)
    , m_pipeline(m_backend, m_printing)
{
    m_httpClient.setExtraCaCertificates(endpoints.extraCaCertificates);
}

Result<void, Problem> Engine::openJournal(const QString &path)
{
    return m_pipeline.open(path);
}

QString Engine::journalPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           u"/print_journal.sqlite"_s;
}

} // namespace quelmora
