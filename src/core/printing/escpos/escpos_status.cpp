#include "printing/escpos/escpos_status.h"

using namespace Qt::StringLiterals;

namespace quelmora {

bool EscPosStatus::isStatusByte(char byte)
{
    const auto bits = uchar(byte);
    return (bits & 0x93) == 0x12;
}

EscPosStatus EscPosStatus::fromAnswers(std::optional<char> printer,
                                       std::optional<char> offlineCause,
                                       std::optional<char> paperSensor)
{
    EscPosStatus status;
    const auto valid = [](std::optional<char> byte) { return byte && isStatusByte(*byte); };
    status.answered = valid(printer) || valid(offlineCause) || valid(paperSensor);
    // DLE EOT 1, bit 3: offline.
    const bool saysOffline = valid(printer) && (uchar(*printer) & 0x08);
    if (valid(offlineCause)) {
        // DLE EOT 2, bit 2: cover open; bit 5: printing stopped by paper end.
        status.coverOpen = uchar(*offlineCause) & 0x04;
        status.paperEnd = uchar(*offlineCause) & 0x20;
    }
    if (valid(paperSensor)) {
        // DLE EOT 4, bits 2-3: paper near end; bits 5-6: paper end.
        status.paperNearEnd = uchar(*paperSensor) & 0x0c;
        status.paperEnd = status.paperEnd || (uchar(*paperSensor) & 0x60);
    }
    // Offline because of the paper or the cover is told by its cause.
    status.offline = saysOffline && !status.coverOpen && !status.paperEnd;
    return status;
}

PrinterStatus EscPosStatus::toPrinterStatus() const
{
    PrinterStatus status;
    if (paperEnd)
        status.reasons.append(u"media-empty-error"_s);
    if (coverOpen)
        status.reasons.append(u"cover-open-error"_s);
    if (offline)
        status.reasons.append(u"offline-report"_s);
    if (paperNearEnd && !paperEnd)
        status.reasons.append(u"media-low-warning"_s);
    status.state = isReady() ? PrinterStatus::State::Idle : PrinterStatus::State::Stopped;
    return status;
}

} // namespace quelmora
