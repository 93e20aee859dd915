#include "journal/job_follower.h"

#include "journal/journal_store.h"
#include "journal/ticket_name.h"
#include "logging/logger.h"
#include "printing/job_watch.h"
#include "printing/printing_service.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace quelmora {

JobFollower::JobFollower(PrintingService &printing, JournalStore &store, QObject *parent)
    : QObject(parent)
    , m_printing(printing)
    , m_store(store)
{}

QCoro::Task<JobEnd> JobFollower::submit(PrintRecord given, DirectPrintJob job)
{
    QPointer<JobFollower> self(this);
    auto record = std::make_shared<PrintRecord>(std::move(given));
    // On the disk before the printing system hears of the job.
    auto saving = m_store.save(*record);
    co_await std::move(saving);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};

    // Started before the wait: no temporary argument lives inside the co_await expression.
    auto creating = m_printing.createJob(std::move(job));
    const auto created = co_await std::move(creating);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};
    if (!created.isOk()) {
        record->jobId = 0;
        co_return JobEnd{JobEnd::Kind::Failed, *record, created.failure().description()};
    }
    auto journaling = journalJobId(self, record, created.value());
    co_await std::move(journaling);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};
    auto sending = m_printing.sendDocument(created.value());
    const auto sent = co_await std::move(sending);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};
    if (!sent.isOk()) {
        record->jobId = 0;
        co_return JobEnd{JobEnd::Kind::Failed, *record, sent.failure().description()};
    }
    record->jobId = created.value();
    record->state = PrintRecord::State::Queued;
    record->lastError.clear();
    auto queuing = m_store.save(*record);
    co_await std::move(queuing);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};
    auto watching = watch(*record);
    co_return co_await std::move(watching);
}

QCoro::Task<> JobFollower::journalJobId(QPointer<JobFollower> self,
                                        std::shared_ptr<PrintRecord> record, int jobId)
{
    if (!self)
        co_return;
    record->jobId = jobId;
    record->state = PrintRecord::State::Sending;
    auto saving = self->m_store.save(*record);
    co_await std::move(saving);
}

QCoro::Task<JobEnd> JobFollower::follow(PrintRecord record)
{
    auto watching = watch(std::move(record));
    co_return co_await std::move(watching);
}

QCoro::Task<JobEnd> JobFollower::resumeSending(PrintRecord record)
{
    QPointer<JobFollower> self(this);
    PrintingService &printing = m_printing;
    const int jobId = record.jobId;
    auto asking = printing.jobStatus(jobId);
    const auto status = co_await std::move(asking);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
    // The document reached the printing system when the job has started or ended well.
    const bool documentArrived = !status.isOk() ||
                                 status.value().state == PrintJobState::Processing ||
                                 status.value().state == PrintJobState::Stopped ||
                                 status.value().state == PrintJobState::Completed;
    if (documentArrived) {
        record.state = PrintRecord::State::Queued;
        auto saving = m_store.save(record);
        co_await std::move(saving);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
        auto watching = watch(record);
        co_return co_await std::move(watching);
    }
    if (status.value().state == PrintJobState::Queued) {
        // Possibly without its document: replace it by a complete one, unless it cannot be
        // cancelled; then it is followed as it is.
        const auto cancelled = co_await printing.cancelJob(jobId);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
        if (!cancelled.isOk()) {
            logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s + ticketName(record) +
                            u" cannot be replaced ("_s + cancelled.failure().description() +
                            u"); it is followed as it is"_s);
            auto watching = watch(record);
            co_return co_await std::move(watching);
        }
    }
    logger->warning(u"The program stopped while sending "_s + ticketName(record) +
                    u" to printer "_s + record.printerUrl + u" as job "_s + QString::number(jobId) +
                    u"; the job is replaced by a new one"_s);
    co_return JobEnd{JobEnd::Kind::SendAgain, record, {}};
}

QCoro::Task<JobEnd> JobFollower::watch(PrintRecord record)
{
    QPointer<JobFollower> self(this);
    PrintingService &printing = m_printing;
    const int jobId = record.jobId;
    QElapsedTimer watching;
    watching.start();
    bool toldUnanswered = false;
    while (true) {
        auto asking = printing.jobStatus(jobId);
        const auto status = co_await std::move(asking);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
        const bool early = std::chrono::milliseconds(watching.elapsed()) < m_pace.fastPeriod;
        // A printing system that cannot answer for a moment is asked again later; past the
        // first minutes that is said once.
        if (!status.isOk() && !toldUnanswered && !early) {
            toldUnanswered = true;
            logger->error(u"Connection error: "_s + status.failure().description() + u"; job "_s +
                          QString::number(jobId) + u" of "_s + ticketName(record) +
                          u" is asked about again every "_s +
                          QString::number(double(m_pace.slowInterval.count()) / 1000.0) + u" s"_s);
        }
        if (status.isOk()) {
            switch (verdictOn(status.value())) {
            case JobVerdict::Printed:
                co_return JobEnd{JobEnd::Kind::Printed, record, {}};
            case JobVerdict::Cancelled:
                logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s +
                                ticketName(record) + u" was cancelled at printer "_s +
                                record.printerUrl + u"; it is not printed again"_s);
                co_return JobEnd{JobEnd::Kind::Cancelled, record, u"cancelled at the printer"_s};
            case JobVerdict::Vanished:
                logger->warning(u"Printer "_s + record.printerUrl + u" no longer knows job "_s +
                                QString::number(jobId) + u" of "_s + ticketName(record) +
                                u"; it is counted as printed"_s);
                co_return JobEnd{JobEnd::Kind::Printed, record, u"job no longer known"_s};
            case JobVerdict::Failed:
                if (status.value().state != PrintJobState::Stopped)
                    co_return JobEnd{JobEnd::Kind::Failed, record,
                                     u"job "_s + QString::number(jobId) +
                                         u" was aborted by printer "_s + record.printerUrl};
                // Stopped by its own errors, it would stay in its queue: it goes before the
                // ticket is sent again.
                {
                    auto cancelling = printing.cancelJob(jobId);
                    co_await std::move(cancelling);
                }
                if (!self)
                    co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
                co_return JobEnd{JobEnd::Kind::Failed, record,
                                 u"job "_s + QString::number(jobId) +
                                     u" stopped with errors at printer "_s + record.printerUrl +
                                     (status.value().message.isEmpty()
                                          ? QString()
                                          : u" ("_s + status.value().message + u")"_s)};
            case JobVerdict::Waiting:
                break;
            }
        }
        co_await QCoro::sleepFor(early ? m_pace.fastInterval : m_pace.slowInterval);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
    }
}

} // namespace quelmora
