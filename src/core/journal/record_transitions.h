#pragma once

#include "journal/print_record.h"

#include <QStringList>

#include <optional>

namespace quelmora {

// What can happen to a ticket the program has taken on. The ticket pipeline tells the journal
// each event as it happens; nothing else moves a record.
enum class RecordEvent {
    Downloaded,     // its bytes are checked and kept
    DownloadFailed, // its download failed: an automatic ticket is tried when listed again
    ListedAgain,    // the printing is listed again after its download failed
    HandedOver,     // the printing system is asked to create its job
    JobCreated,     // the job exists (its id is journaled); the document goes next
    DocumentSent,   // the job has its document and is followed
    Printed,        // the job completed, or the printing system no longer knows it
    CancelledAtPrinter,
    TryFailed, // a hand-over or a job failed, or no printer was chosen: tried again later
    GivenUp,   // past the time a ticket may be tried in, or nothing left to try with
};

// The journal's one table of a record's possible changes: the state after event, or nothing
// when event cannot happen in state.
[[nodiscard]] std::optional<PrintRecord::State> nextState(PrintRecord::State state,
                                                          RecordEvent event);

// What follows from the table, for every place that asks (the journal's queries, the health
// line, the history):
// - settled: nothing is left to do for the record on its own (only a poll that lists its
//   printing again can move it);
[[nodiscard]] bool isSettled(PrintRecord::State state);
// - waiting: its ticket is kept and has not printed yet;
[[nodiscard]] bool isWaiting(PrintRecord::State state);
// - failed: given up;
[[nodiscard]] bool isFailed(PrintRecord::State state);
// - ended unprinted: settled without having printed (given up, cancelled, download failed).
[[nodiscard]] bool endedUnprinted(PrintRecord::State state);

// The stored names of the settled, the waiting and the failed states, for the journal's
// queries.
[[nodiscard]] QStringList settledStateNames();
[[nodiscard]] QStringList waitingStateNames();
[[nodiscard]] QStringList failedStateNames();

} // namespace quelmora
