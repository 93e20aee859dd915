#pragma once

#include "net/http_answer.h"
#include "net/result.h"
#include "tickets/ticket_source.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>

// The tickets a test serves to the pipeline in place of the backend: an answer per printing,
// downloads that can be held and released one by one (to finish them in any order), and how
// many times each printing was asked for.
class ScriptedTickets : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Every later download of the printing answers so (status 200 and the bytes by default).
    void serve(qint64 printingId, QByteArray body, int status = 200,
               QByteArray contentType = "application/pdf");
    void failWith(qint64 printingId, const QString &description);
    void hold(qint64 printingId) { m_held.insert(printingId); }
    void release(qint64 printingId);

    [[nodiscard]] int requestCount(qint64 printingId) const { return m_requests.value(printingId); }
    // Downloads asked for and not answered yet.
    [[nodiscard]] int waitingCount() const { return m_waiting; }

    // The download function to hand to the pipeline; the scripted tickets must outlive it.
    [[nodiscard]] quelmora::TicketDownload download();

Q_SIGNALS:
    void released();

private:
    QCoro::Task<quelmora::Result<quelmora::HttpAnswer>> answer(qint64 printingId);

    QHash<qint64, quelmora::Result<quelmora::HttpAnswer>> m_answers;
    QSet<qint64> m_held;
    QHash<qint64, int> m_requests;
    int m_waiting = 0;
};
