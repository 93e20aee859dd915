#pragma once

#include <QString>
#include <QStringList>

namespace quelmora {

// Where a print job handed to the printing service stands.
enum class PrintJobState {
    Queued,     // waiting for its turn, held, or in a paused queue
    Processing, // being printed
    Stopped,    // stopped in the middle: by its printer (a paused or stopped queue) or by its
                // own errors; the reasons tell which
    Completed,  // printed
    Cancelled,  // cancelled by a person or a tool
    Aborted,    // given up by the printing system
    Unknown,    // the printing system no longer knows the job
};

// A job's state and why, as the printing system reports it (CUPS: job-state,
// job-state-reasons and job-printer-state-message).
struct JobStatus
{
    PrintJobState state = PrintJobState::Unknown;
    // The reason keywords ("job-completed-with-errors", "printer-stopped", ...), without "none".
    QStringList reasons;
    // The printing system's own words about the job, when it has any.
    QString message;

    friend bool operator==(const JobStatus &, const JobStatus &) = default;
};

} // namespace quelmora
