#include "screen_fixture.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using namespace quelmora;

ScreenFixture::ScreenFixture()
    : m_logLines(std::make_shared<MemoryLogOutput>())
    , m_logger(std::make_unique<Logger>(LogRecordFormatter(false),
                                        std::vector<std::shared_ptr<LogOutput>>{m_logLines}))
{
    logger = m_logger.get();
    // Long enough that no toast goes away while a test looks at it.
    overlay.setToastDuration(600000);
}

ScreenFixture::~ScreenFixture()
{
    // Requests still in flight end now, while everything they report to still exists.
    m_dispatchers.clear();
    shutDown();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (logger == m_logger.get())
        logger = nullptr;
}

ScreenContext ScreenFixture::context()
{
    return context(printing);
}

ScreenContext ScreenFixture::context(PrintingService &printingService)
{
    return {appState,    overlay,         *backend, preferences,
            credentials, printingService, *this,    pipeline(&printingService)};
}

TicketPipeline &ScreenFixture::pipeline(PrintingService *printingService)
{
    PrintingService *service = printingService ? printingService : &printing;
    std::unique_ptr<TicketPipeline> &made = m_dispatchers[service];
    if (!made) {
        made = std::make_unique<TicketPipeline>(*backend, *service);
        made->setTimings(pipelineTimings);
        made->open(QString());
    }
    return *made;
}

QStringList ScreenFixture::logged(LogLevel level, const QString &text) const
{
    // A record's message line reads "│ <level symbol> <message>".
    const QString prefix = u"\u2502 "_s + levelSymbol(level) + u' ';
    QStringList messages;
    for (const QString &line : logLines()) {
        if (line.startsWith(prefix) && line.contains(text))
            messages.append(line.mid(prefix.size()).trimmed());
    }
    return messages;
}
