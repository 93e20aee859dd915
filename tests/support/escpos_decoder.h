#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

#include <functional>

// What a receipt printer makes of the ESC/POS bytes it receives: ESC @, GS v 0 raster, feeds
// (ESC J, ESC d, LF) and cuts (GS V) into one image per cut, and the DLE EOT questions, handed
// to whoever answers them. Bytes may arrive in pieces of any size.
class EscPosDecoder
{
public:
    struct Cut
    {
        // Bit 1 = a black dot (QImage::Format_Mono, colours {white, black}).
        QImage image;
        bool partial = false;
        // The rows of each GS v 0 command, in order.
        QList<int> bandRows;
    };

    // Called for every DLE EOT n; what it returns is sent back (nothing for a silent printer).
    std::function<QByteArray(int n)> onStatusQuestion;
    // Called after every GS v 0 band is added to the image being printed.
    std::function<void()> onBand;
    // Called after every image is cut off.
    std::function<void(const Cut &)> onCut;

    // Decodes what it can of the bytes received so far; returns what to send back.
    QByteArray feed(const QByteArray &bytes);

    // The bytes of commands that were not understood.
    [[nodiscard]] int unknownBytes() const { return m_unknown; }
    [[nodiscard]] int initializations() const { return m_initializations; }
    // Raster bytes received since the connection opened.
    [[nodiscard]] qint64 rasterBytes() const { return m_rasterBytes; }
    // Drops the image being printed (its paper ran out).
    void dropCurrent();

private:
    void appendRows(const QByteArray &data, int rowBytes, int rows);
    void appendBlank(int rows);

    QByteArray m_pending;
    QImage m_current;
    QList<int> m_bands;
    int m_unknown = 0;
    int m_initializations = 0;
    qint64 m_rasterBytes = 0;
};
