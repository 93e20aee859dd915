/*
 * Assembles the program's parts over the test backend, as a ScreenContext for one screen or as a
 * whole AppRoot. context() draws on the fixture's own state and on a pipeline kept per printing
 * service in m_pipelines, while makeRoot() builds a root over the same preferences, credentials
 * and printing service.
 */
#include "program_fixture.h"

#include <QCoreApplication>

using namespace quelmora;

namespace {

// Long enough that no toast goes away while a test looks at it.
constexpr int toastDuration = 600000;

} // namespace

ProgramFixture::ProgramFixture()
{
    overlay.setToastDuration(toastDuration);
}

ProgramFixture::~ProgramFixture()
{
    // The root and the pipelines go while everything they report to still exists, then the
    // network, whose requests still in flight end now.
    m_root.reset();
    m_pipelines.clear();
    shutDown();
    // Runs what the teardown queued while the fixture's members still exist. Deferred deletions
    // are asked for by type, as no event loop may run again to do them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AppRoot &ProgramFixture::makeRoot()
{
    return makeRoot(endpoints());
}

AppRoot &ProgramFixture::makeRoot(const EndpointSettings &endpoints)
{
    // Assignment alone would build the new root while the old one was still using the same stores.
    // References from an earlier makeRoot() end here.
    m_root.reset();
    m_root = std::make_unique<AppRoot>(endpoints, preferences, credentials, printing);
    m_root->loadingOverlay()->setToastDuration(toastDuration);
    return *m_root;
}

ScreenContext ProgramFixture::context()
{
    return context(printing);
}

ScreenContext ProgramFixture::context(PrintingService &printingService)
{
    return context(printingService, pipeline(&printingService));
}

ScreenContext ProgramFixture::context(PrintingService &printingService,
                                      TicketPipeline &pipeline)
{
    return {appState,    overlay,         *backend, preferences,
            credentials, printingService, *this,    pipeline};
}

TicketPipeline &ProgramFixture::pipeline(PrintingService *printingService)
{
    // Resolved before the lookup, so that no argument and &printing share one pipeline.
    PrintingService *service = printingService ? printingService : &printing;
    std::unique_ptr<TicketPipeline> &made = m_pipelines[service];
    if (!made)
        made = openPipeline(QString(), service);
    return *made;
}

std::unique_ptr<TicketPipeline> ProgramFixture::openPipeline(const QString &journalPath,
                                                                PrintingService *printingService)
{
    auto made =
        std::make_unique<TicketPipeline>(*backend, printingService ? *printingService : printing);
    made->setTimings(pipelineTimings);
    made->open(journalPath);
    return made;
}
