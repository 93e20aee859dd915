/*
 * Turns a stream of ESC/POS bytes into monochrome images. feed() queues the bytes in m_pending and
 * works through the complete commands: raster bands and feeds lengthen m_current, a cut hands it
 * out with its band heights, and ESC @ throws it away. A command cut short by the end of the data
 * stays queued for the next call. The callbacks run inside feed(), in the order of the commands.
 */
#include "escpos_decoder.h"

#include <algorithm>
#include <cstring>

namespace {

QImage blank(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white in the colour table, so this is blank paper.
    image.fill(0);
    return image;
}

} // namespace

void EscPosDecoder::dropCurrent()
{
    m_current = QImage();
    m_bands.clear();
}

void EscPosDecoder::appendBlank(int rows)
{
    // A feed before the first band leaves no trace: there is no image yet whose width it could
    // take.
    if (m_current.isNull() || rows <= 0)
        return;
    const QImage grown = blank(m_current.width(), m_current.height() + rows);
    QImage next = grown;
    for (int y = 0; y < m_current.height(); ++y)
        std::memcpy(next.scanLine(y), m_current.constScanLine(y), m_current.bytesPerLine());
    m_current = next;
}

void EscPosDecoder::appendRows(const QByteArray &data, int rowBytes, int rows)
{
    // Each raster byte holds eight dots, so 72 bytes make a row of 576. The image takes the width
    // of its widest band, and narrower ones stay white on the right.
    const int width = rowBytes * 8;
    const int top = m_current.isNull() ? 0 : m_current.height();
    QImage next = blank(std::max(width, m_current.isNull() ? 0 : m_current.width()), top + rows);
    for (int y = 0; y < top; ++y)
        std::memcpy(next.scanLine(y), m_current.constScanLine(y),
                    std::min(m_current.bytesPerLine(), next.bytesPerLine()));
    // Copied row by row because the data is packed, while QImage pads its scan lines to four
    // bytes.
    for (int y = 0; y < rows; ++y)
        std::memcpy(next.scanLine(top + y), data.constData() + qsizetype(y) * rowBytes, rowBytes);
    m_current = next;
    m_bands.append(rows);
}

QByteArray EscPosDecoder::feed(const QByteArray &bytes)
{
    m_pending.append(bytes);
    QByteArray answer;
    qsizetype at = 0;
    const auto byteAt = [this](qsizetype i) { return uchar(m_pending.at(i)); };
    while (at < m_pending.size()) {
        const qsizetype left = m_pending.size() - at;
        const uchar first = byteAt(at);
        if (first == 0x1b) {
            // Leaving the loop here keeps at on the command's first byte, so the whole command is
            // read again once more bytes arrive.
            if (left < 2)
                break;
            const uchar second = byteAt(at + 1);
            if (second == '@') {
                ++m_initializations;
                dropCurrent();
                at += 2;
            } else if (second == 'J' || second == 'd') {
                if (left < 3)
                    break;
                // ESC J counts dot rows and ESC d counts lines, taken as 30 rows each: ESC d 3
                // adds 90.
                appendBlank(second == 'J' ? byteAt(at + 2) : byteAt(at + 2) * 30);
                at += 3;
            } else {
                // Skips the ESC byte alone; the next byte is then read as the start of a command
                // and may be counted too.
                ++m_unknown;
                ++at;
            }
        } else if (first == 0x1d) {
            if (left < 2)
                break;
            const uchar second = byteAt(at + 1);
            if (second == 'v') {
                if (left < 8)
                    break;
                // Both sizes are little-endian: 72, 0, 24, 0 means 72 bytes by 24 rows, so 1728
                // data bytes after the 8 of the header.
                const int rowBytes = byteAt(at + 4) | (byteAt(at + 5) << 8);
                const int rows = byteAt(at + 6) | (byteAt(at + 7) << 8);
                const qsizetype size = qsizetype(rowBytes) * rows;
                if (left < 8 + size)
                    break;
                appendRows(m_pending.mid(at + 8, size), rowBytes, rows);
                m_rasterBytes += size;
                at += 8 + size;
                if (onBand)
                    onBand();
            } else if (second == 'V') {
                if (left < 3)
                    break;
                const uchar mode = byteAt(at + 2);
                // These two modes carry a feed length as a fourth byte; the others end after
                // three.
                const bool withFeed = mode == 65 || mode == 66;
                if (withFeed && left < 4)
                    break;
                if (withFeed)
                    appendBlank(byteAt(at + 3));
                // Copied before dropCurrent() empties the image and the bands. The image is null
                // when nothing was printed since the last cut.
                Cut cut{m_current, mode == 1 || mode == 49 || mode == 66, m_bands};
                dropCurrent();
                at += withFeed ? 4 : 3;
                if (onCut)
                    onCut(cut);
            } else {
                ++m_unknown;
                ++at;
            }
        } else if (first == 0x10) {
            if (left < 3)
                break;
            if (byteAt(at + 1) == 0x04 && onStatusQuestion)
                answer.append(onStatusQuestion(byteAt(at + 2)));
            else if (byteAt(at + 1) != 0x04)
                ++m_unknown;
            at += 3;
        } else if (first == '\n') {
            appendBlank(30);
            ++at;
        } else {
            ++m_unknown;
            ++at;
        }
    }
    m_pending.remove(0, at);
    return answer;
}
