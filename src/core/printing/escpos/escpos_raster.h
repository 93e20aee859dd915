#pragma once

#include "common/result.h"
#include "printing/print_failure.h"

#include <QByteArray>
#include <QImage>

namespace quelmora {

// A ticket as a receipt printer's head sees it: its pages rendered with Qt PDF at the printer's
// 203 dpi, one under the other, in black and white. The image is as wide as the paper's
// printable dots (bit 1 = a black dot, as QImage::Format_Mono with the colours {white, black}).
//
// A page narrower than the paper keeps its own size, centred; a wider one is shrunk to the
// width. Black and white by a threshold, not by dithering: the text of a ticket is black on
// white, and dithering would fray its edges. Blank rows at the end are trimmed, so that the
// paper is not fed past the last line of a ticket laid out on a long page.
//
// Rendering takes no window system and may run on a worker thread.
class EscPosRaster
{
public:
    static constexpr double dpi = 203.0;
    // Grey levels below this are black.
    static constexpr int threshold = 128;

    EscPosRaster() = delete;

    [[nodiscard]] static Result<QImage, PrintFailure> render(const QByteArray &pdf, int dots);
    // The grey picture in one bit a pixel, by the threshold, as wide as it is.
    [[nodiscard]] static QImage toOneBit(const QImage &picture);
    // How many rows there are down to the last with a black dot.
    [[nodiscard]] static int inkedHeight(const QImage &oneBit);
};

} // namespace quelmora
