#include "net/http_response_reader.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// A chunk-size line is a hexadecimal number with optional extensions: a few bytes.
constexpr qsizetype chunkSizeLineLimit = 1024;

bool isStatusWithoutBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// The declared body length: every Content-Length (a header may list several, comma-separated)
// must be the same non-negative number. Nothing when the answer declares none; -1 when what it
// declares cannot be read.
std::optional<qint64> declaredLength(const HttpAnswer &answer)
{
    std::optional<qint64> length;
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
            const qint64 number = ok ? digits.toLongLong(&ok) : -1;
            if (!ok || (length && *length != number))
                return -1;
            length = number;
        }
    }
    return length;
}

// Whether the last transfer coding of the answer is chunked.
bool isChunked(const HttpAnswer &answer, bool *hasTransferCoding)
{
    QByteArray lastCoding;
    *hasTransferCoding = false;
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        *hasTransferCoding = true;
        const QList<QByteArray> codings = value.split(',');
        lastCoding = codings.constLast().trimmed().toLower();
    }
    return lastCoding == "chunked";
}

} // namespace

HttpResponseReader::HttpResponseReader(qint64 bodyLimit)
    : m_bodyLimit(bodyLimit)
{}

HttpResponseReader::State HttpResponseReader::read(QByteArrayView bytes)
{
    if (m_state != State::Reading)
        return m_state;
    m_buffer.append(bytes);
    while (m_state == State::Reading && advance()) {
    }
    return m_state;
}

HttpResponseReader::State HttpResponseReader::readEnd()
{
    if (m_state != State::Reading)
        return m_state;
    if (m_part == Part::Body && m_framing == Framing::UntilClose)
        complete();
    else
        fail(RequestFailure::connectionFailure(
            u"connection failed: the connection closed before the answer was complete"_s));
    return m_state;
}

HttpAnswer HttpResponseReader::takeAnswer()
{
    Q_ASSERT(m_state == State::Complete);
    return std::move(m_answer);
}

bool HttpResponseReader::advance()
{
    switch (m_part) {
    case Part::StatusLine: {
        const auto line = takeLine(headLimit);
        return line && readStatusLine(*line);
    }
    case Part::Headers:
    case Part::Trailers: {
        const auto line = takeLine(headLimit);
        if (!line)
            return false;
        if (!line->isEmpty() && (line->front() == ' ' || line->front() == '\t') &&
            m_part == Part::Headers && !m_answer.headers.isEmpty()) {
            // An obsolete folded line continues the field before it.
            m_answer.headers.last().second += ' ' + line->trimmed();
            return true;
        }
        if (!line->isEmpty())
            return m_part == Part::Trailers || readHeader(*line);
        if (m_part == Part::Trailers)
            complete();
        else
            startBody();
        return true;
    }
    case Part::Body:
        if (m_framing == Framing::UntilClose) {
            if (!m_buffer.isEmpty() && appendWithinLimit(m_buffer))
                m_buffer.clear();
            return false;
        }
        [[fallthrough]];
    case Part::ChunkData: {
        if (m_buffer.isEmpty())
            return false;
        takeBody(std::min<qint64>(m_remaining, m_buffer.size()));
        if (m_remaining > 0)
            return false;
        if (m_part == Part::Body)
            complete();
        else
            m_part = Part::ChunkEnd;
        return true;
    }
    case Part::ChunkSize: {
        const auto line = takeLine(chunkSizeLineLimit);
        return line && readChunkSize(*line);
    }
    case Part::ChunkEnd: {
        const auto line = takeLine(chunkSizeLineLimit);
        if (!line)
            return false;
        if (!line->isEmpty()) {
            failProtocol(u"a chunk does not end where its size says"_s);
            return false;
        }
        m_part = Part::ChunkSize;
        return true;
    }
    case Part::Done:
        return false;
    }
    return false;
}

std::optional<QByteArray> HttpResponseReader::takeLine(qsizetype lineLimit)
{
    // Bytes already searched are not searched again: a peer sending its head a byte at a time
    // costs once per byte, not once per byte for every byte before it.
    const qsizetype end = m_buffer.indexOf('\n', m_lineScanned);
    const bool inHead =
        m_part == Part::StatusLine || m_part == Part::Headers || m_part == Part::Trailers;
    const qsizetype available = end < 0 ? m_buffer.size() : end + 1;
    if (available > lineLimit || (inHead && m_headBytes + available > headLimit)) {
        failProtocol(inHead ? u"the answer's head is larger than 64 KiB"_s
                            : u"a chunk size line is too long"_s);
        return std::nullopt;
    }
    if (end < 0) {
        m_lineScanned = m_buffer.size();
        return std::nullopt;
    }
    m_lineScanned = 0;
    if (inHead)
        m_headBytes += available;
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool HttpResponseReader::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK": the version, a three-digit status, an optional reason.
    const QList<QByteArray> parts = line.split(' ');
    bool ok = parts.size() >= 2 && parts.at(0).startsWith("HTTP/1.") && parts.at(1).size() == 3;
    const int status = ok ? parts.at(1).toInt(&ok) : 0;
    if (!ok || status < 100) {
        failProtocol(u"the peer did not answer in HTTP/1"_s);
        return false;
    }
    m_answer = HttpAnswer();
    m_answer.status = status;
    m_part = Part::Headers;
    return true;
}

bool HttpResponseReader::readHeader(const QByteArray &line)
{
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    if (name.isEmpty() || name.contains(' ') || name.contains('\t')) {
        failProtocol(u"the answer has a malformed header line"_s);
        return false;
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    // A field given more than once is one field whose values are listed, as the network stack
    // has always handed them over (a Set-Cookie per line).
    for (auto &[knownName, knownValue] : m_answer.headers) {
        if (knownName.compare(name, Qt::CaseInsensitive) == 0) {
            knownValue +=
                (name.compare("Set-Cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
            return true;
        }
    }
    m_answer.headers.emplaceBack(name, value);
    return true;
}

void HttpResponseReader::startBody()
{
    const int status = m_answer.status;
    if (status == 101) {
        failProtocol(u"the peer switched protocols"_s);
        return;
    }
    if (status < 200) {
        // An interim answer; the real one follows on the same connection.
        m_part = Part::StatusLine;
        return;
    }
    if (isStatusWithoutBody(status)) {
        complete();
        return;
    }
    bool hasTransferCoding = false;
    if (isChunked(m_answer, &hasTransferCoding)) {
        m_framing = Framing::Chunked;
        m_part = Part::ChunkSize;
        return;
    }
    const std::optional<qint64> length =
        hasTransferCoding ? std::nullopt : declaredLength(m_answer);
    if (length && *length < 0) {
        failProtocol(u"the answer declares an unreadable Content-Length"_s);
        return;
    }
    if (length && *length > m_bodyLimit) {
        fail(RequestFailure::bodyOverLimit(m_bodyLimit));
        return;
    }
    m_framing = length ? Framing::Length : Framing::UntilClose;
    m_remaining = length.value_or(0);
    m_part = Part::Body;
    if (length && *length == 0)
        complete();
}

bool HttpResponseReader::readChunkSize(const QByteArray &line)
{
    // A hexadecimal size, optionally followed by extensions after ';', which mean nothing here.
    const qsizetype extensions = line.indexOf(';');
    const QByteArray digits = (extensions < 0 ? line : line.left(extensions)).trimmed();
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
    if (!ok || size < 0) {
        failProtocol(u"the answer has a malformed chunk size"_s);
        return false;
    }
    if (size == 0) {
        m_part = Part::Trailers;
        return true;
    }
    if (m_answer.body.size() + size > m_bodyLimit) {
        fail(RequestFailure::bodyOverLimit(m_bodyLimit));
        return false;
    }
    m_remaining = size;
    m_part = Part::ChunkData;
    return true;
}

void HttpResponseReader::takeBody(qint64 count)
{
    m_answer.body.append(m_buffer.constData(), count);
    m_buffer.remove(0, count);
    m_remaining -= count;
}

bool HttpResponseReader::appendWithinLimit(QByteArrayView bytes)
{
    if (m_answer.body.size() + bytes.size() > m_bodyLimit) {
        fail(RequestFailure::bodyOverLimit(m_bodyLimit));
        return false;
    }
    m_answer.body.append(bytes);
    return true;
}

void HttpResponseReader::complete()
{
    m_part = Part::Done;
    m_state = State::Complete;
    m_buffer.clear();
    m_lineScanned = 0;
}

void HttpResponseReader::fail(RequestFailure failure)
{
    m_part = Part::Done;
    m_state = State::Failed;
    m_failure = std::move(failure);
    m_buffer.clear();
    m_lineScanned = 0;
    m_answer = HttpAnswer();
}

void HttpResponseReader::failProtocol(const QString &what)
{
    fail(RequestFailure::connectionFailure(u"connection failed: "_s + what));
}

} // namespace quelmora
