#include "printing/memory_printing_service.h"

#include <QCoro/QCoroSignal>

namespace quelmora {

MemoryPrintingService::MemoryPrintingService(QObject *parent)
    : QObject(parent)
{}

void MemoryPrintingService::setListingFailure(const QString &description)
{
    m_listingFailure = description;
}

void MemoryPrintingService::releaseListings()
{
    m_listingHeld = false;
    Q_EMIT listingsReleased();
}

void MemoryPrintingService::releasePrints()
{
    m_printsHeld = false;
    Q_EMIT printsReleased();
}

QCoro::Task<Result<QList<PrinterEntry>, PrintFailure>> MemoryPrintingService::listPrinters()
{
    ++m_listingCount;
    if (m_listingHeld)
        co_await qCoro(this, &MemoryPrintingService::listingsReleased);
    if (m_listingFailure)
        co_return PrintFailure(*m_listingFailure);
    co_return QList<PrinterEntry>(m_printers);
}

QCoro::Task<Result<bool, PrintFailure>> MemoryPrintingService::directPrint(DirectPrintJob job)
{
    QList<PageFormat> formats{job.pageFormat};
    if (job.dynamicLayout && m_paperFormat)
        formats.append(*m_paperFormat);

    ReceivedJob received{job, {}, {}};
    for (const PageFormat &format : formats) {
        auto document = co_await job.producer(format);
        if (!document.isOk())
            co_return document.failure();
        received.askedFormats.append(format);
        received.documents.append(document.value());
    }
    m_receivedJobs.append(std::move(received));
    const int index = int(m_receivedJobs.size()) - 1;
    Q_EMIT jobReceived(index);

    if (m_printsHeld)
        co_await qCoro(this, &MemoryPrintingService::printsReleased);
    Q_EMIT jobEnded(index);
    co_return Result<bool, PrintFailure>(m_outcome);
}

} // namespace quelmora
