#include "journal/journal_store.h"

#include "journal/print_journal.h"
#include "journal/ticket_name.h"
#include "logging/logger.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace quelmora {

template<typename Work>
auto JournalStore::onJournalThread(Work work)
{
    using Value = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Value>>();
    QFuture<Value> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_context,
        [promise, work]() mutable {
            if constexpr (std::is_void_v<Value>)
                work();
            else
                promise->addResult(work());
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

template<typename Call>
auto JournalStore::onJournal(Call call)
{
    Q_ASSERT(m_journal);
    return onJournalThread([journal = m_journal.get(), call]() mutable { return call(*journal); });
}

JournalStore::JournalStore(QObject *parent)
    : QObject(parent)
{
    // One thread of its own: the journal's connection belongs to the thread that opened it,
    // and calls run there one after another, in the order they were made.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.setObjectName(u"print journal"_s);
    m_thread.start();
}

JournalStore::~JournalStore()
{
    // After every call already queued, on the thread that opened it.
    onJournalThread([this] { m_journal.reset(); }).waitForFinished();
    m_thread.quit();
    m_thread.wait();
}

Result<void, Problem> JournalStore::open(const QString &path)
{
    auto opened = onJournalThread([path] {
                      return std::make_shared<PrintJournal::Opened>(PrintJournal::open(path));
                  }).result();
    m_journal = std::move(opened->journal);
    if (opened->problem)
        return *opened->problem;
    return {};
}

JournalStore::Contents JournalStore::purgeAndRead(const QDateTime &limit)
{
    return onJournal([limit](PrintJournal &journal) {
               journal.purgeOlderThan(limit);
               return Contents{journal.automaticRecords(), journal.unsettledRecords()};
           })
        .result();
}

QCoro::Task<qint64> JournalStore::insert(const PrintRecord &given)
{
    QPointer<JournalStore> self(this);
    PrintRecord record = given;
    record.updatedAt = QDateTime::currentDateTimeUtc();
    // Lambdas are made outside co_await expressions: GCC 12 destroys such temporaries twice.
    auto inserting = onJournal([record](PrintJournal &journal) mutable -> Result<qint64, Problem> {
        const auto inserted = journal.insert(record);
        if (inserted)
            return record.id;
        // Another run on the same file took the printing on meanwhile.
        if (record.kind == PrintRecord::Kind::Automatic &&
            journal.hasAutomatic(record.displayId, record.printingId))
            return alreadyJournaled;
        return inserted.failure();
    });
    const Result<qint64, Problem> inserted = co_await inserting;
    if (!self)
        co_return 0;
    if (!inserted) {
        logger->error(u"Print journal: cannot record "_s + ticketName(record) + u": "_s +
                      inserted.failure().message());
        co_return 0;
    }
    if (*inserted == alreadyJournaled) {
        logger->warning(u"Print journal: "_s + ticketName(record) +
                        u" was already taken on by another run of the program; it is not "
                        "printed again"_s);
        co_return alreadyJournaled;
    }
    record.id = *inserted;
    Q_EMIT recordChanged(record);
    co_return record.id;
}

QCoro::Task<bool> JournalStore::save(const PrintRecord &given)
{
    QPointer<JournalStore> self(this);
    PrintRecord record = given;
    record.updatedAt = QDateTime::currentDateTimeUtc();
    auto updating = onJournal([record](PrintJournal &journal) { return journal.update(record); });
    const Result<void, Problem> updated = co_await updating;
    if (!self)
        co_return false;
    if (!updated) {
        logger->error(u"Print journal: cannot record "_s + ticketName(record) + u": "_s +
                      updated.failure().message());
        co_return false;
    }
    Q_EMIT recordChanged(record);
    co_return true;
}

QCoro::Task<bool> JournalStore::keepTicket(const PrintRecord &given, QByteArray pdf)
{
    QPointer<JournalStore> self(this);
    PrintRecord record = given;
    record.updatedAt = QDateTime::currentDateTimeUtc();
    auto keeping =
        onJournal([record, pdf](PrintJournal &journal) { return journal.keepTicket(record, pdf); });
    const Result<void, Problem> kept = co_await keeping;
    if (!self)
        co_return false;
    if (!kept) {
        logger->error(u"Print journal: cannot keep the bytes of "_s + ticketName(record) + u": "_s +
                      kept.failure().message());
        co_return false;
    }
    Q_EMIT recordChanged(record);
    co_return true;
}

QCoro::Task<std::optional<QByteArray>> JournalStore::ticket(qint64 recordId)
{
    auto reading =
        onJournal([recordId](PrintJournal &journal) { return journal.ticket(recordId); });
    co_return co_await reading;
}

void JournalStore::dropTicket(qint64 recordId)
{
    onJournal([recordId](PrintJournal &journal) { return journal.dropTicket(recordId); });
}

QCoro::Task<QList<PrintRecord>> JournalStore::records()
{
    auto reading = onJournal([](PrintJournal &journal) { return journal.allRecords(); });
    co_return co_await reading;
}

QCoro::Task<QList<PrintRecord>> JournalStore::displayRecords(qint64 displayId,
                                                             QDateTime failedSince)
{
    auto reading = onJournal([displayId, failedSince](PrintJournal &journal) {
        return journal.displayRecords(displayId, failedSince);
    });
    co_return co_await reading;
}

} // namespace quelmora
