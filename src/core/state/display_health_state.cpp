#include "state/display_health_state.h"

#include "journal/record_transitions.h"
#include "printing/printing_service.h"
#include "tickets/ticket_pipeline.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QString partSeparator = u" · "_s;

QString clockTime(const QDateTime &at)
{
    return at.toLocalTime().time().toString(u"HH:mm:ss"_s);
}

// The reason keyword without the severity suffix the printing system may add.
QString reasonBase(const QString &reason)
{
    static const QStringList suffixes{u"-error"_s, u"-warning"_s, u"-report"_s};
    for (const QString &suffix : suffixes) {
        if (reason.endsWith(suffix))
            return reason.chopped(suffix.size());
    }
    return reason;
}

bool hasReason(const PrinterStatus &status, std::initializer_list<QStringView> bases)
{
    return std::any_of(status.reasons.cbegin(), status.reasons.cend(), [&](const QString &r) {
        const QString base = reasonBase(r);
        return std::any_of(bases.begin(), bases.end(), [&](QStringView b) { return base == b; });
    });
}

} // namespace

DisplayHealthState::DisplayHealthState(qint64 displayId, TicketPipeline &pipeline,
                                       PrintingService &printing,
                                       std::chrono::milliseconds pollInterval, QObject *parent)
    : QObject(parent)
    , m_displayId(displayId)
    , m_pipeline(pipeline)
    , m_printing(printing)
    , m_pollInterval(pollInterval)
    , m_startedAt(QDateTime::currentDateTime())
{
    m_offlineDeadline.setSingleShot(true);
    connect(&m_offlineDeadline, &QTimer::timeout, this, &DisplayHealthState::goOffline);
    m_failureExpiry.setSingleShot(true);
    connect(&m_failureExpiry, &QTimer::timeout, this, [this] {
        dropAgedFailures();
        Q_EMIT changed();
    });
    armOfflineDeadline();
    connect(&m_pipeline, &TicketPipeline::recordChanged, this,
            &DisplayHealthState::onRecordChanged);
    _loadRecords(m_startedAt);
}

QString DisplayHealthState::text() const
{
    QStringList parts;
    if (m_offline)
        parts << offlineText(m_lastAnswer.isValid() ? m_lastAnswer : m_startedAt);
    else if (m_lastAnswer.isValid())
        parts << lastPollText(m_lastAnswer);
    if (!m_printerProblem.isEmpty())
        parts << m_printerProblem;
    if (pendingCount() > 0)
        parts << pendingText(pendingCount());
    if (failedCount() > 0)
        parts << failedText(failedCount());
    return parts.join(partSeparator);
}

bool DisplayHealthState::hasProblem() const
{
    return !problemText().isEmpty();
}

QString DisplayHealthState::problemText() const
{
    if (m_offline)
        return offlineText(m_lastAnswer.isValid() ? m_lastAnswer : m_startedAt);
    if (!m_printerProblem.isEmpty())
        return m_printerProblem;
    if (failedCount() > 0)
        return failedText(failedCount());
    if (std::any_of(m_waiting.cbegin(), m_waiting.cend(), [](bool retrying) { return retrying; }))
        return pendingText(pendingCount());
    return {};
}

void DisplayHealthState::setPrinterUrl(const std::optional<QString> &printerUrl)
{
    if (m_printerUrl == printerUrl)
        return;
    m_printerUrl = printerUrl;
    setPrinterProblem(QString());
    _askPrinterStatus();
}

void DisplayHealthState::onPollAnswered(const QDateTime &at)
{
    m_lastAnswer = at;
    armOfflineDeadline();
    // Back in touch: a later loss is a new transition.
    m_offline = false;
    Q_EMIT changed();
    _askPrinterStatus();
}

void DisplayHealthState::onPollFailed()
{
    // The deadline decides when the backend counts as lost; the printer is asked anyway.
    _askPrinterStatus();
}

void DisplayHealthState::setFailureWindow(std::chrono::milliseconds window)
{
    m_failureWindow = window;
    dropAgedFailures();
    Q_EMIT changed();
}

QString DisplayHealthState::lastPollText(const QDateTime &at)
{
    return u"Última consulta: "_s + clockTime(at);
}

QString DisplayHealthState::offlineText(const QDateTime &since)
{
    return u"Sin conexión con el servidor desde "_s + clockTime(since);
}

QString DisplayHealthState::printerProblemText(const Result<PrinterStatus, PrintFailure> &result)
{
    // A status that cannot be asked for: the queue is gone or the scheduler cannot be reached.
    if (!result.isOk())
        return u"Impresora sin conexión"_s;
    const PrinterStatus &status = result.value();
    const bool stopped = status.state == PrinterStatus::State::Stopped;
    if ((stopped && hasReason(status, {u"paused"})) || !status.acceptingJobs)
        return u"Impresora en pausa"_s;
    if (hasReason(status, {u"media-empty", u"media-needed"}))
        return u"Impresora sin papel"_s;
    // A receipt printer with its cover open also says it is offline: the cover comes first.
    if (hasReason(status, {u"cover-open"}))
        return u"Impresora con la tapa abierta"_s;
    if (hasReason(status, {u"offline", u"connecting-to-device"}))
        return u"Impresora sin conexión"_s;
    const auto error = std::find_if(status.reasons.cbegin(), status.reasons.cend(),
                                    [](const QString &r) { return r.endsWith(u"-error"); });
    // Printing goes on while the roll runs low; the operator is told to have one ready.
    if (error == status.reasons.cend() && !stopped && hasReason(status, {u"media-low"}))
        return u"Impresora con poco papel"_s;
    if (error == status.reasons.cend() && !stopped)
        return {};
    QString reason = status.message;
    if (reason.isEmpty())
        reason = error != status.reasons.cend() ? *error : status.reasons.value(0, u"stopped"_s);
    return u"Impresora con error: "_s + reason;
}

QString DisplayHealthState::pendingText(int count)
{
    return count == 1 ? u"1 impresión pendiente"_s : u"%1 impresiones pendientes"_s.arg(count);
}

QString DisplayHealthState::failedText(int count)
{
    return count == 1 ? u"1 impresión fallida"_s : u"%1 impresiones fallidas"_s.arg(count);
}

QCoro::Task<> DisplayHealthState::_askPrinterStatus()
{
    if (!m_printerUrl || m_askingPrinter)
        co_return;
    QPointer<DisplayHealthState> self(this);
    const QString printerUrl = *m_printerUrl;
    m_askingPrinter = true;
    auto asking = m_printing.printerStatus(printerUrl);
    const Result<PrinterStatus, PrintFailure> status = co_await std::move(asking);
    if (!self)
        co_return;
    m_askingPrinter = false;
    // Another printer was chosen meanwhile: its own status is asked for.
    if (m_printerUrl != printerUrl) {
        _askPrinterStatus();
        co_return;
    }
    setPrinterProblem(printerProblemText(status));
}

QCoro::Task<> DisplayHealthState::_loadRecords(QDateTime openedAt)
{
    QPointer<DisplayHealthState> self(this);
    // This display's waiting tickets and its recent failures only, by the journal's index.
    const QDateTime failedSince = openedAt.toUTC().addMSecs(-m_failureWindow.count());
    auto reading = m_pipeline.displayRecords(m_displayId, failedSince);
    const QList<PrintRecord> records = co_await std::move(reading);
    if (!self)
        co_return;
    bool any = false;
    for (const PrintRecord &record : records) {
        if (m_seenLive.contains(record.id))
            continue;
        // Only failures up to now count from the journal; later ones arrive live.
        if (isFailed(record.state) && record.updatedAt > openedAt)
            continue;
        account(record);
        any = true;
    }
    dropAgedFailures();
    if (any)
        Q_EMIT changed();
}

void DisplayHealthState::onRecordChanged(const PrintRecord &record)
{
    if (record.displayId != m_displayId || record.id <= 0)
        return;
    m_seenLive.insert(record.id);
    const QString before = text();
    const bool gaveUp = account(record);
    armFailureExpiry();
    if (gaveUp)
        Q_EMIT problemStarted(failedText(failedCount()));
    if (text() != before || gaveUp)
        Q_EMIT changed();
}

bool DisplayHealthState::account(const PrintRecord &record)
{
    if (isWaiting(record.state))
        m_waiting.insert(record.id,
                         record.state == PrintRecord::State::Retrying || record.attempts > 1);
    else
        m_waiting.remove(record.id);
    if (!isFailed(record.state) || m_failedAt.contains(record.id))
        return false;
    const QDateTime at =
        record.updatedAt.isValid() ? record.updatedAt : QDateTime::currentDateTime();
    m_failedAt.insert(record.id, at);
    return true;
}

void DisplayHealthState::goOffline()
{
    if (m_offline)
        return;
    m_offline = true;
    Q_EMIT problemStarted(problemText());
    Q_EMIT changed();
}

void DisplayHealthState::armOfflineDeadline()
{
    m_offlineDeadline.start(2 * m_pollInterval);
}

void DisplayHealthState::dropAgedFailures()
{
    const QDateTime oldest = QDateTime::currentDateTime().addMSecs(-m_failureWindow.count());
    m_failedAt.removeIf([&](const auto &failure) { return failure.value() <= oldest; });
    armFailureExpiry();
}

void DisplayHealthState::armFailureExpiry()
{
    if (m_failedAt.isEmpty()) {
        m_failureExpiry.stop();
        return;
    }
    const QDateTime first = *std::min_element(m_failedAt.cbegin(), m_failedAt.cend());
    const qint64 left = QDateTime::currentDateTime().msecsTo(first) + m_failureWindow.count();
    m_failureExpiry.start(std::chrono::milliseconds(std::max<qint64>(left, 0) + 1));
}

void DisplayHealthState::setPrinterProblem(const QString &problem)
{
    if (problem == m_printerProblem)
        return;
    const bool hadProblem = !m_printerProblem.isEmpty();
    m_printerProblem = problem;
    if (!problem.isEmpty())
        Q_EMIT problemStarted(problem);
    Q_EMIT changed();
    if (hadProblem)
        Q_EMIT printerProblemEnded();
}

} // namespace quelmora
