#pragma once

#include "journal/print_record.h"
#include "tickets/ticket_check.h"
#include "tickets/ticket_pipeline.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace quelmora {

// The ticket's timers may be the ones whose timeout resumed its last step: they go once the
// event loop is back.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using TicketTimer = std::unique_ptr<QTimer, DeleteLater>;

// One ticket on its way through the pipeline: its record as last journaled, its checked bytes
// once it has them, and what its coroutine needs between steps. Shared by the coroutine and
// the pipeline's list of tickets on their way; the user-interface thread only.
struct TicketPipeline::Ticket
{
    PrintRecord record;
    CheckedTicket ticket;
    // A print asked for on a printer of its own (a reprint from the history).
    std::optional<QString> fixedPrinter;
    // A reprint of a ticket the journal may still keep.
    qint64 keptTicketOf = 0;
    // Retries so far: the pauses grow with them.
    int retries = 0;
    // Automatic tickets take their turn in the display's order.
    bool inOrder = false;
    // The pause before the next try; started anew with no delay to cut it short.
    TicketTimer pause{new QTimer};
    // Fired when the display's order may have given the ticket its turn.
    TicketTimer turn{new QTimer};
    bool waitsForTurn = false;
    // The display's count of printer choices when the ticket last looked (see pause()).
    int printerChoiceSeen = 0;

    [[nodiscard]] bool isJournaled() const { return record.id > 0; }
};

// A duration as the log says it: "10", "0.5" (seconds).
[[nodiscard]] inline QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0);
}

} // namespace quelmora
