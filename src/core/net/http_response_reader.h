#pragma once

#include "net/http_answer.h"
#include "net/request_failure.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace quelmora {

// Reads one HTTP/1.x answer from the bytes of its connection as they arrive: the status line,
// the headers, and a body framed by Content-Length, by the chunked coding, or by the end of the
// connection. Interim 1xx answers are skipped. The head is bounded by headLimit and the body by
// the caller's limit; a body over it fails as soon as that is known, from a declared length
// before any of it arrives.
class HttpResponseReader
{
public:
    enum class State { Reading, Complete, Failed };

    static constexpr qsizetype headLimit = 64 * 1024;

    explicit HttpResponseReader(qint64 bodyLimit);

    // Takes the next bytes of the connection. Bytes after a complete answer are ignored.
    State read(QByteArrayView bytes);
    // The peer closed the connection: completes a body that runs to the end of the connection,
    // and fails an answer still incomplete.
    State readEnd();

    [[nodiscard]] State state() const { return m_state; }
    // Only valid when complete.
    [[nodiscard]] HttpAnswer takeAnswer();
    // Only valid when failed.
    [[nodiscard]] const RequestFailure &failure() const { return *m_failure; }

private:
    enum class Part { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    enum class Framing { Length, Chunked, UntilClose };

    // Consumes what the buffer holds of the current part; false when it needs more bytes.
    bool advance();
    // The next line without its line end, or nothing while the buffer holds none.
    std::optional<QByteArray> takeLine(qsizetype lineLimit);
    bool readStatusLine(const QByteArray &line);
    bool readHeader(const QByteArray &line);
    void startBody();
    bool readChunkSize(const QByteArray &line);
    void takeBody(qint64 count);
    bool appendWithinLimit(QByteArrayView bytes);
    void complete();
    void fail(RequestFailure failure);
    void failProtocol(const QString &what);

    qint64 m_bodyLimit;
    State m_state = State::Reading;
    Part m_part = Part::StatusLine;
    Framing m_framing = Framing::UntilClose;
    QByteArray m_buffer;
    // How much of the buffer is known to hold no line end.
    qsizetype m_lineScanned = 0;
    qsizetype m_headBytes = 0;
    // Of the declared body or of the current chunk.
    qint64 m_remaining = 0;
    HttpAnswer m_answer;
    std::optional<RequestFailure> m_failure;
};

} // namespace quelmora
