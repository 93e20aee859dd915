/*
 * Turns the print spooler's bit masks into the states and reason keywords the rest of the program
 * uses. For printers and jobs alike, a table walk collects the reasons and a separate chain of
 * tests picks one state; the first match wins, so the order of the tests ranks the bits. A job
 * that has left the spooler's list is judged by putting its last seen bits through the same job
 * translation. Nothing is remembered between calls: the caller keeps the last status.
 */
#include "printing/spooler_status.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>

// A value that differs from the system's header stops the Windows build here. A bit added to the
// enums needs its own line to be covered.
static_assert(quelmora::SpoolerStatus::PrinterPaused == PRINTER_STATUS_PAUSED);
static_assert(quelmora::SpoolerStatus::PrinterError == PRINTER_STATUS_ERROR);
static_assert(quelmora::SpoolerStatus::PrinterPendingDeletion == PRINTER_STATUS_PENDING_DELETION);
static_assert(quelmora::SpoolerStatus::PrinterPaperJam == PRINTER_STATUS_PAPER_JAM);
static_assert(quelmora::SpoolerStatus::PrinterPaperOut == PRINTER_STATUS_PAPER_OUT);
static_assert(quelmora::SpoolerStatus::PrinterPaperProblem == PRINTER_STATUS_PAPER_PROBLEM);
static_assert(quelmora::SpoolerStatus::PrinterOffline == PRINTER_STATUS_OFFLINE);
static_assert(quelmora::SpoolerStatus::PrinterPrinting == PRINTER_STATUS_PRINTING);
static_assert(quelmora::SpoolerStatus::PrinterOutputBinFull == PRINTER_STATUS_OUTPUT_BIN_FULL);
static_assert(quelmora::SpoolerStatus::PrinterNotAvailable == PRINTER_STATUS_NOT_AVAILABLE);
static_assert(quelmora::SpoolerStatus::PrinterProcessing == PRINTER_STATUS_PROCESSING);
static_assert(quelmora::SpoolerStatus::PrinterNoToner == PRINTER_STATUS_NO_TONER);
static_assert(quelmora::SpoolerStatus::PrinterUserIntervention == PRINTER_STATUS_USER_INTERVENTION);
static_assert(quelmora::SpoolerStatus::PrinterDoorOpen == PRINTER_STATUS_DOOR_OPEN);
// This bit belongs to the attributes word and has the same value, 0x400, as PrinterPrinting in the
// status word. Tested against the wrong word, it would take a printing printer for an offline one.
static_assert(quelmora::SpoolerStatus::AttributeWorkOffline == PRINTER_ATTRIBUTE_WORK_OFFLINE);
static_assert(quelmora::SpoolerStatus::JobPaused == JOB_STATUS_PAUSED);
static_assert(quelmora::SpoolerStatus::JobError == JOB_STATUS_ERROR);
static_assert(quelmora::SpoolerStatus::JobDeleting == JOB_STATUS_DELETING);
static_assert(quelmora::SpoolerStatus::JobSpooling == JOB_STATUS_SPOOLING);
static_assert(quelmora::SpoolerStatus::JobPrinting == JOB_STATUS_PRINTING);
static_assert(quelmora::SpoolerStatus::JobOffline == JOB_STATUS_OFFLINE);
static_assert(quelmora::SpoolerStatus::JobPaperOut == JOB_STATUS_PAPEROUT);
static_assert(quelmora::SpoolerStatus::JobPrinted == JOB_STATUS_PRINTED);
static_assert(quelmora::SpoolerStatus::JobDeleted == JOB_STATUS_DELETED);
static_assert(quelmora::SpoolerStatus::JobBlockedDevq == JOB_STATUS_BLOCKED_DEVQ);
static_assert(quelmora::SpoolerStatus::JobUserIntervention == JOB_STATUS_USER_INTERVENTION);
static_assert(quelmora::SpoolerStatus::JobRestart == JOB_STATUS_RESTART);
static_assert(quelmora::SpoolerStatus::JobComplete == JOB_STATUS_COMPLETE);
#endif

using namespace Qt::StringLiterals;

namespace quelmora::SpoolerStatus {

// Reasons come out in the table's order, not by bit value: 0x11 gives "paused", then
// "media-empty-error", and the state Stopped.
PrinterStatus printerStatus(quint32 status, quint32 attributes)
{
    // The same keywords as the printing systems that have them, so that the health line reads
    // every platform alike.
    static const std::pair<quint32, QString> reasonOfBit[] = {
        {PrinterPaused, u"paused"_s},
        {PrinterPaperOut, u"media-empty-error"_s},
        {PrinterPaperJam, u"media-jam-error"_s},
        {PrinterPaperProblem, u"media-needed-error"_s},
        {PrinterDoorOpen, u"door-open-error"_s},
        {PrinterNoToner, u"toner-empty-error"_s},
        {PrinterOutputBinFull, u"output-area-full-error"_s},
        {PrinterUserIntervention, u"other-error"_s},
        {PrinterOffline, u"offline-report"_s},
        {PrinterNotAvailable, u"offline-report"_s},
        {PrinterPendingDeletion, u"deactivated-error"_s},
        {PrinterError, u"other-error"_s},
    };
    PrinterStatus result;
    for (const auto &[bit, reason] : reasonOfBit) {
        // Two bits may share a keyword, so it is added once: offline with not available (0x1080)
        // gives a single "offline-report".
        if ((status & bit) && !result.reasons.contains(reason))
            result.reasons.append(reason);
    }
    // "Use printer offline", set by the operator: jobs wait in the spooler as when paused.
    if ((attributes & AttributeWorkOffline) && !result.reasons.contains(u"offline-report"_s))
        result.reasons.append(u"offline-report"_s);

    // The two offline bits and the work-offline attribute are not in this mask: they add their
    // reason without making the printer Stopped.
    const bool stopping =
        status & (PrinterPaused | PrinterError | PrinterPaperOut | PrinterPaperJam |
                  PrinterPaperProblem | PrinterDoorOpen | PrinterNoToner | PrinterOutputBinFull |
                  PrinterUserIntervention | PrinterPendingDeletion);
    // Stopping bits outrank activity: printing while out of paper (0x410) is Stopped. With neither
    // kind set, the state keeps the value a new PrinterStatus has.
    if (stopping)
        result.state = PrinterStatus::State::Stopped;
    else if (status & (PrinterPrinting | PrinterProcessing))
        result.state = PrinterStatus::State::Processing;
    return result;
}

JobStatus jobStatus(quint32 status)
{
    // A printed job is deleted by the spooler too, so "deleting" means cancelled only for a
    // job that has not been printed.
    if (status & (JobPrinted | JobComplete))
        return JobStatus{PrintJobState::Completed, {}, {}};
    // Must come after the printed test: 0x84, printed and deleting, is Completed, while 0x04 alone
    // is Cancelled. Both early returns leave the reasons empty.
    if (status & (JobDeleting | JobDeleted))
        return JobStatus{PrintJobState::Cancelled, {}, {}};

    // JobRestart has no keyword here, so a job with that bit alone is Processing without a reason.
    static const std::pair<quint32, QString> reasonOfBit[] = {
        {JobSpooling, u"job-incoming"_s},
        {JobPaused, u"job-suspended"_s},
        {JobPrinting, u"job-printing"_s},
        // The driver cannot print the job: it stays in the queue, blocked, until deleted.
        {JobBlockedDevq, u"document-unprintable-error"_s},
        {JobPaperOut, u"resources-are-not-ready"_s},
        // An error of the job's, without saying whose: in practice the port or the printer
        // failing, which the spooler retries; it is counted as the printer's.
        {JobError, u"printer-stopped"_s},
        {JobOffline, u"printer-stopped"_s},
        {JobUserIntervention, u"printer-stopped"_s},
    };
    JobStatus result;
    for (const auto &[bit, reason] : reasonOfBit) {
        if ((status & bit) && !result.reasons.contains(reason))
            result.reasons.append(reason);
    }
    // Tested first, so that a job printing with the paper out (0x50) is Stopped, though its
    // reasons still list "job-printing" before "resources-are-not-ready". A status of 0 matches no
    // test and ends as Queued.
    if (status & (JobBlockedDevq | JobError | JobOffline | JobPaperOut | JobUserIntervention))
        result.state = PrintJobState::Stopped;
    // Still being written by the program (spooling), held (paused) or waiting for its turn.
    else if (status & (JobSpooling | JobPaused))
        result.state = PrintJobState::Queued;
    else if (status & (JobPrinting | JobRestart))
        result.state = PrintJobState::Processing;
    else
        result.state = PrintJobState::Queued;
    return result;
}

PrintJobState vanishedJobState(std::optional<quint32> lastStatusSeen)
{
    // No status at all differs from a status of 0: a job seen with no bits set goes on below and
    // counts as Completed.
    if (!lastStatusSeen)
        return PrintJobState::Unknown;
    const PrintJobState last = jobStatus(*lastStatusSeen).state;
    // Any state but Cancelled becomes Completed, even Stopped: a job last seen with 0x02 (error)
    // counts as printed once it is gone.
    return last == PrintJobState::Cancelled ? last : PrintJobState::Completed;
}

} // namespace quelmora::SpoolerStatus
