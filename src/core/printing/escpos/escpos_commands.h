#pragma once

#include <QByteArray>
#include <QImage>

namespace quelmora {

// The bytes of the ESC/POS commands the program sends to a receipt printer.
class EscPosCommands
{
public:
    // Rows of the image sent in one GS v 0 command. 24 rows of 576 dots are 1 728 bytes: a band
    // fits whole in the 2-4 KB receive buffer of the cheapest printers, so none has to hold a
    // partial image while the rest arrives, and every head of 8 or 24 dots prints a band in whole
    // passes; the header costs 8 bytes a band, under 0.5 %.
    static constexpr int bandRows = 24;
    // Motion units fed past the cutting position before the cut, so that the last line is not
    // cut through.
    static constexpr int cutFeed = 24;

    EscPosCommands() = delete;

    // ESC @: clears what an earlier job left set.
    [[nodiscard]] static QByteArray initialize();
    // The one-bit image (bit 1 = black) as GS v 0 raster bands of bandRows.
    [[nodiscard]] static QByteArray raster(const QImage &oneBit);
    // GS V 66 n: feeds to the cutter, cutFeed more, and cuts leaving a tab.
    [[nodiscard]] static QByteArray feedAndPartialCut();
    // DLE EOT n: a real-time status question (1 printer, 2 offline cause, 4 paper sensor).
    [[nodiscard]] static QByteArray statusQuestion(int n);

    // A whole job: initialize, then each copy as its own image and cut.
    [[nodiscard]] static QByteArray job(const QImage &oneBit, int copies);
};

} // namespace quelmora
