/*
 * Builds the byte sequences a receipt printer understands, without sending them. job() joins the
 * others into a ticket: one reset, then for each copy the image in bands followed by a feed and
 * cut.
 */
#include "printing/escpos/escpos_commands.h"

#include <algorithm>

namespace quelmora {

namespace {

constexpr char ESC = 0x1b;
constexpr char GS = 0x1d;
constexpr char DLE = 0x10;
constexpr char EOT = 0x04;

QByteArray bytesOf(std::initializer_list<char> list)
{
    // Built with an explicit length, so a zero byte in a command is kept as data.
    return QByteArray(list.begin(), qsizetype(list.size()));
}

void appendShort(QByteArray &bytes, int value)
{
    // Low byte first, as the printer reads its sizes: 72 becomes 72, 0 and 300 becomes 44, 1.
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

} // namespace

QByteArray EscPosCommands::initialize()
{
    return bytesOf({ESC, '@'});
}

QByteArray EscPosCommands::raster(const QImage &oneBit)
{
    // Rounded up to whole bytes: 576 dots take 72 bytes, 577 take 73.
    const int rowBytes = (oneBit.width() + 7) / 8;
    QByteArray bytes;
    bytes.reserve(oneBit.height() * rowBytes + (oneBit.height() / bandRows + 1) * 8);
    for (int top = 0; top < oneBit.height(); top += bandRows) {
        // The last band holds what is left: 100 rows give four bands of 24 and one of 4.
        const int rows = std::min(bandRows, oneBit.height() - top);
        // GS v 0 m xL xH yL yH: m 0 is normal size; x in bytes, y in dots.
        bytes.append(GS);
        bytes.append('v');
        bytes.append('0');
        bytes.append(char(0));
        appendShort(bytes, rowBytes);
        appendShort(bytes, rows);
        // Copied row by row because QImage pads its lines to 4 bytes; the padding must not reach
        // the printer, which counts exactly rowBytes a row.
        for (int y = top; y < top + rows; ++y)
            bytes.append(reinterpret_cast<const char *>(oneBit.constScanLine(y)), rowBytes);
    }
    return bytes;
}

QByteArray EscPosCommands::feedAndPartialCut()
{
    return bytesOf({GS, 'V', char(66), char(cutFeed)});
}

QByteArray EscPosCommands::statusQuestion(int n)
{
    return bytesOf({DLE, EOT, char(n)});
}

QByteArray EscPosCommands::job(const QImage &oneBit, int copies)
{
    const QByteArray oneCopy = raster(oneBit) + feedAndPartialCut();
    QByteArray bytes = initialize();
    bytes.reserve(bytes.size() + oneCopy.size() * std::max(copies, 1));
    // A count below 1 still prints one copy.
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        bytes.append(oneCopy);
    return bytes;
}

} // namespace quelmora
