#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace quelmora {

// One ticket the program took on to print: automatically for a display (at most one record per
// display and printing, ever) or by an operator's press (a record per press). Its state moves
// only as the table of record_transitions.h allows.
struct PrintRecord
{
    enum class Kind { Automatic, Manual };

    enum class State {
        Downloading,    // the ticket is being downloaded
        DownloadFailed, // the download failed; an automatic one is tried again when listed again
        Pending,        // downloaded, waiting for a printer or its first hand-over
        Retrying,       // a hand-over failed or the job was aborted; tried again at nextAttemptAt
        Submitting,     // the printing system is being asked to create the job
        Sending,        // the job exists (jobId); its document is being sent
        Queued,         // the job has its document and is followed until it ends
        Printed,        // the job completed
        Failed,         // given up
        Cancelled,      // the job was cancelled at the printer; not printed again
    };

    qint64 id = 0;
    Kind kind = Kind::Automatic;
    qint64 displayId = 0;
    qint64 printingId = 0;
    QString order;
    // The printer the ticket is handed to; empty while none has been decided.
    QString printerUrl;
    State state = State::Downloading;
    // The printing system's job id; 0 while there is none.
    int jobId = 0;
    int attempts = 0;
    // The copies asked for: the display's number when the ticket was taken on, one for a
    // reprint from the history.
    int copies = 1;
    QString lastError;
    QDateTime createdAt;
    QDateTime updatedAt;
    // When a Retrying record is tried again.
    QDateTime nextAttemptAt;

    [[nodiscard]] static QString stateName(State state);
    [[nodiscard]] static std::optional<State> stateFromName(const QString &name);
};

} // namespace quelmora
