#include "net/content_decoding.h"

#include <zlib.h>

#include <array>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// zlib's window bits: a gzip stream, a zlib stream, or raw deflate data.
constexpr int gzipWindow = 15 + 16;
constexpr int zlibWindow = 15;
constexpr int rawDeflateWindow = -15;

enum class Inflated { Done, Corrupt, OverLimit };

Inflated inflateInto(const QByteArray &coded, int windowBits, qint64 limit, QByteArray &decoded)
{
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return Inflated::Corrupt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(coded.constData()));
    stream.avail_in = uInt(coded.size());
    std::array<char, 64 * 1024> chunk{};
    int status = Z_OK;
    Inflated outcome = Inflated::Done;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
        stream.avail_out = uInt(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(chunk.size() - stream.avail_out);
        if (decoded.size() + produced > limit) {
            outcome = Inflated::OverLimit;
            break;
        }
        decoded.append(chunk.data(), produced);
        // Stuck without input left: the stream ends early.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && produced == 0))
            status = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    if (outcome == Inflated::Done && status != Z_STREAM_END)
        outcome = Inflated::Corrupt;
    return outcome;
}

Result<QByteArray> inflated(const QByteArray &coded, QList<int> windows, qint64 limit,
                            const QByteArray &coding)
{
    for (const int windowBits : windows) {
        QByteArray decoded;
        switch (inflateInto(coded, windowBits, limit, decoded)) {
        case Inflated::Done:
            return decoded;
        case Inflated::OverLimit:
            return RequestFailure::bodyOverLimit(limit);
        case Inflated::Corrupt:
            break;
        }
    }
    return RequestFailure::formatFailure(
        u"the answer's %1 body does not decode"_s.arg(QString::fromLatin1(coding)));
}

} // namespace

Result<QByteArray> decodedBody(const HttpAnswer &answer, qint64 bodyLimit)
{
    const QByteArray coding =
        answer.header("Content-Encoding").value_or(QByteArray()).trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return answer.body;
    // Nothing to decode in an empty body (a 204, a HEAD-like answer).
    if (answer.body.isEmpty())
        return answer.body;
    if (coding == "gzip" || coding == "x-gzip")
        return inflated(answer.body, {gzipWindow}, bodyLimit, coding);
    // Meant as a zlib stream, but some peers send raw deflate data.
    if (coding == "deflate")
        return inflated(answer.body, {zlibWindow, rawDeflateWindow}, bodyLimit, coding);
    return RequestFailure::formatFailure(u"the answer comes in a content coding the client "
                                         u"does not accept: "_s +
                                         QString::fromLatin1(coding.left(40)));
}

} // namespace quelmora
