#pragma once

#include "printing/printer_status.h"

#include <QByteArray>

#include <optional>

namespace quelmora {

// A receipt printer's answers to DLE EOT 1, 2 and 4. A printer out of paper or with its cover
// open also says it is offline in DLE EOT 1; the cause from DLE EOT 2 and 4 is what counts.
struct EscPosStatus
{
    bool offline = false;
    bool coverOpen = false;
    bool paperEnd = false;
    bool paperNearEnd = false;
    // False when the printer did not answer (many clones ignore DLE EOT): taken as ready.
    bool answered = false;

    // From the answer bytes; an answer that is missing or is not a status byte (bit 0 and 7
    // clear, bits 1 and 4 set) leaves what it would say unknown, hence clear.
    [[nodiscard]] static EscPosStatus fromAnswers(std::optional<char> printer,
                                                  std::optional<char> offlineCause,
                                                  std::optional<char> paperSensor);
    // Whether a byte has the fixed bits of a status answer.
    [[nodiscard]] static bool isStatusByte(char byte);

    // Whether a ticket may be sent: not out of paper, cover closed, online.
    [[nodiscard]] bool isReady() const { return !paperEnd && !coverOpen && !offline; }

    // As the printing system's reasons: "media-empty-error", "cover-open-error",
    // "offline-report", "media-low-warning"; stopped while it cannot print.
    [[nodiscard]] PrinterStatus toPrinterStatus() const;

    friend bool operator==(const EscPosStatus &, const EscPosStatus &) = default;
};

} // namespace quelmora
