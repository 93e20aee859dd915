#include "journal/job_follower.h"

#include "journal/journal_store.h"
#include "journal/ticket_name.h"
#include "logging/logger.h"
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

    PrintingService::JobCreated onCreated = [self, record](int jobId) {
        return journalJobId(self, record, jobId);
    };
    // Started before the wait: no temporary argument lives inside the co_await expression.
    auto submitting = m_printing.submitJob(std::move(job), std::move(onCreated));
    const auto submitted = co_await std::move(submitting);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, *record, {}};
    if (!submitted.isOk()) {
        record->jobId = 0;
        co_return JobEnd{JobEnd::Kind::Failed, *record, submitted.failure().description()};
    }
    record->jobId = submitted.value();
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
    const auto state = co_await printing.jobState(jobId);
    if (!self)
        co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
    // The document reached the printing system when the job has started or ended well.
    const bool documentArrived = !state.isOk() || state.value() == PrintJobState::Processing ||
                                 state.value() == PrintJobState::Completed;
    if (documentArrived) {
        record.state = PrintRecord::State::Queued;
        auto saving = m_store.save(record);
        co_await std::move(saving);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
        auto watching = watch(record);
        co_return co_await std::move(watching);
    }
    if (state.value() == PrintJobState::Queued) {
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
        const auto state = co_await printing.jobState(jobId);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
        const bool early = std::chrono::milliseconds(watching.elapsed()) < m_pace.fastPeriod;
        // A printing system that cannot answer for a moment is asked again later; past the
        // first minutes that is said once.
        if (!state.isOk() && !toldUnanswered && !early) {
            toldUnanswered = true;
            logger->error(u"Connection error: "_s + state.failure().description() + u"; job "_s +
                          QString::number(jobId) + u" of "_s + ticketName(record) +
                          u" is asked about again every "_s +
                          QString::number(double(m_pace.slowInterval.count()) / 1000.0) + u" s"_s);
        }
        if (state.isOk()) {
            switch (state.value()) {
            case PrintJobState::Completed:
                co_return JobEnd{JobEnd::Kind::Printed, record, {}};
            case PrintJobState::Cancelled:
                logger->warning(u"Job "_s + QString::number(jobId) + u" of "_s +
                                ticketName(record) + u" was cancelled at printer "_s +
                                record.printerUrl + u"; it is not printed again"_s);
                co_return JobEnd{JobEnd::Kind::Cancelled, record, u"cancelled at the printer"_s};
            case PrintJobState::Unknown:
                logger->warning(u"Printer "_s + record.printerUrl + u" no longer knows job "_s +
                                QString::number(jobId) + u" of "_s + ticketName(record) +
                                u"; it is counted as printed"_s);
                co_return JobEnd{JobEnd::Kind::Printed, record, u"job no longer known"_s};
            case PrintJobState::Aborted:
                co_return JobEnd{JobEnd::Kind::Failed, record,
                                 u"job "_s + QString::number(jobId) +
                                     u" was aborted by printer "_s + record.printerUrl};
            case PrintJobState::Queued:
            case PrintJobState::Processing:
                break;
            }
        }
        co_await QCoro::sleepFor(early ? m_pace.fastInterval : m_pace.slowInterval);
        if (!self)
            co_return JobEnd{JobEnd::Kind::Abandoned, record, {}};
    }
}

} // namespace quelmora
