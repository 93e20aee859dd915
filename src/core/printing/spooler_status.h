#pragma once

#include "printing/print_job_state.h"
#include "printing/printer_status.h"

#include <QtGlobal>

#include <optional>

namespace quelmora {

// What Windows' print spooler reports about printers and jobs, in the terms of the rest of the
// program. The spooler's status bits are plain numbers here, so that the reading is the same
// and tested on every platform; on Windows they are checked against the system's headers.
namespace SpoolerStatus {

// PRINTER_INFO_2's Status bits and the one Attributes bit that matters.
enum PrinterBits : quint32 {
    PrinterPaused = 0x00000001,
    PrinterError = 0x00000002,
    PrinterPendingDeletion = 0x00000004,
    PrinterPaperJam = 0x00000008,
    PrinterPaperOut = 0x00000010,
    PrinterPaperProblem = 0x00000040,
    PrinterOffline = 0x00000080,
    PrinterPrinting = 0x00000400,
    PrinterOutputBinFull = 0x00000800,
    PrinterNotAvailable = 0x00001000,
    PrinterProcessing = 0x00004000,
    PrinterNoToner = 0x00040000,
    PrinterUserIntervention = 0x00100000,
    PrinterDoorOpen = 0x00400000,
    AttributeWorkOffline = 0x00000400,
};

// JOB_INFO_1's Status bits.
enum JobBits : quint32 {
    JobPaused = 0x0001,
    JobError = 0x0002,
    JobDeleting = 0x0004,
    JobSpooling = 0x0008,
    JobPrinting = 0x0010,
    JobOffline = 0x0020,
    JobPaperOut = 0x0040,
    JobPrinted = 0x0080,
    JobDeleted = 0x0100,
    JobBlockedDevq = 0x0200,
    JobUserIntervention = 0x0400,
    JobRestart = 0x0800,
    JobComplete = 0x1000,
};

// A printer's state with reason keywords as the health line reads them ("paused",
// "media-empty-error", "offline-report", ...). The spooler has no words of its own about the
// state, so the message stays empty, and it cannot tell a printer that accepts no jobs from
// one that is paused: a paused printer still takes jobs and keeps them.
[[nodiscard]] PrinterStatus printerStatus(quint32 status, quint32 attributes);

// A job's state and reasons from its status bits, while the spooler still lists the job. The
// reasons are the job-state-reasons keywords of the printing systems that have them
// ("job-printing", "printer-stopped", ...); the message stays empty. Only a job its driver
// cannot print ("document-unprintable-error") is stopped by its own error: the other bits that
// stop a job (error, offline, out of paper, intervention) are its printer's, and the spooler
// goes on with the job once the printer is back.
[[nodiscard]] JobStatus jobStatus(quint32 status);

// A job the spooler no longer lists: it leaves the list once printed (unless the printer keeps
// printed documents) and once deleted, and the spooler keeps no history to tell which. The
// last status seen, if any, decides: a job last seen being deleted before it was printed was
// cancelled, any other job seen was printed (a job deleted by hand between two looks counts
// as printed too); a job never seen in this run is unknown.
[[nodiscard]] PrintJobState vanishedJobState(std::optional<quint32> lastStatusSeen);

} // namespace SpoolerStatus

} // namespace quelmora
