#pragma once

namespace quelmora {

// Where a print job handed to the printing service stands.
enum class PrintJobState {
    Queued,     // waiting for its turn, held, or in a paused queue
    Processing, // being printed (possibly stopped with its printer)
    Completed,  // printed
    Cancelled,  // cancelled by a person or a tool
    Aborted,    // given up by the printing system
    Unknown,    // the printing system no longer knows the job
};

} // namespace quelmora
