#pragma once

namespace quelmora {

// Which waiting request goes to the network first when a host has no free connection. A ticket
// is a sale waiting at the printer; a poll that waits is only a little late.
enum class RequestPriority {
    Ticket,      // a ticket download
    Interactive, // sign-in, a shop's displays, the update check: the operator may be waiting
    Poll,        // a display's printings; a newer poll of the same display takes its place
};

} // namespace quelmora
