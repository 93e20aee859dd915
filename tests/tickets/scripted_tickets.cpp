#include "scripted_tickets.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

using namespace quelmora;

void ScriptedTickets::serve(qint64 printingId, QByteArray body, int status, QByteArray contentType)
{
    HttpAnswer answer;
    answer.status = status;
    answer.headers = {{"Content-Type", std::move(contentType)}};
    answer.body = std::move(body);
    m_answers.insert(printingId, answer);
}

void ScriptedTickets::failWith(qint64 printingId, const QString &description)
{
    m_answers.insert(printingId, RequestFailure::connectionFailure(description));
}

void ScriptedTickets::release(qint64 printingId)
{
    m_held.remove(printingId);
    Q_EMIT released();
}

TicketDownload ScriptedTickets::download()
{
    return [this](qint64 printingId) { return answer(printingId); };
}

QCoro::Task<Result<HttpAnswer>> ScriptedTickets::answer(qint64 printingId)
{
    QPointer<ScriptedTickets> self(this);
    ++m_requests[printingId];
    ++m_waiting;
    while (self && m_held.contains(printingId))
        co_await qCoro(this, &ScriptedTickets::released);
    if (!self)
        co_return RequestFailure::connectionFailure(QStringLiteral("the test ended"));
    --m_waiting;
    co_return m_answers.value(printingId,
                              RequestFailure::connectionFailure(QStringLiteral("nothing served")));
}
