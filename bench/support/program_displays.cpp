#include "program_displays.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

using namespace quelmora;
using namespace Qt::StringLiterals;

const PrinterEntry ProgramDisplays::printer{u"bench-printer"_s, u"Impresora de tickets"_s};

ProgramDisplays::ProgramDisplays(const EndpointSettings &endpoints)
    : m_logger(LogRecordFormatter(false), std::vector<std::shared_ptr<LogOutput>>{m_logLines})
    , m_backend(std::make_unique<BackendApi>(*m_client, endpoints))
    , m_pipeline(std::make_unique<TicketPipeline>(*m_backend, m_printing))
{
    logger = &m_logger;
    m_client->setExtraCaCertificates(endpoints.extraCaCertificates);
    m_printing.setPrinters({printer});
}

ProgramDisplays::~ProgramDisplays()
{
    m_pages.clear();
    m_pollers.clear();
    m_pipeline.reset();
    m_backend.reset();
    m_client.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (logger == &m_logger)
        logger = nullptr;
}

void ProgramDisplays::openPages(qint64 firstDisplayId, int count,
                                std::chrono::milliseconds interval)
{
    m_firstDisplayId = firstDisplayId;
    for (int d = 0; d < count; ++d) {
        const qint64 displayId = firstDisplayId + d;
        QCoro::waitFor(
            m_preferences.writeString(DisplayPageState::printerKey(displayId), printer.url));
        auto poller = std::make_unique<PollerService>(displayId, *m_backend, m_overlay);
        poller->setPollInterval(interval);
        m_pages.push_back(std::make_unique<DisplayPageState>(
            displayId, *poller,
            ScreenContext{m_appState, m_overlay, *m_backend, m_preferences, m_credentials,
                          m_printing, m_navigation, *m_pipeline}));
        // After the page's own connection: a list counts once its page has taken it in.
        QObject::connect(poller.get(), &PollerService::rowsChanged, [this] { countPublished(); });
        QObject::connect(poller.get(), &PollerService::pollAnswered, [this] { ++m_answered; });
        QObject::connect(poller.get(), &PollerService::pollFailed, [this] { ++m_failed; });
        m_pollers.push_back(std::move(poller));
    }
}

void ProgramDisplays::countPublished()
{
    ++m_published;
    if (m_waiting && m_published >= m_target)
        m_waiting->quit();
}

bool ProgramDisplays::waitForPublished(qint64 count, std::chrono::milliseconds limit)
{
    m_target = m_published + count;
    QEventLoop loop;
    m_waiting = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    m_waiting = nullptr;
    return m_published >= m_target;
}

PollerService &ProgramDisplays::poller(qint64 displayId) const
{
    return *m_pollers.at(std::size_t(displayId - m_firstDisplayId));
}
