/*
 * Builds the failures a request can end with, each factory fixing the kind that goes with its
 * text.
 */
#include "net/request_failure.h"

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Uses the largest unit that divides the size exactly, so the text never rounds: 2097152 gives "2
// MiB", 3072 gives "3 KiB" and 1536 gives "1536 bytes".
QString describeSize(qint64 bytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    constexpr qint64 kibibyte = 1024;
    if (bytes % mebibyte == 0)
        return u"%1 MiB"_s.arg(bytes / mebibyte);
    if (bytes % kibibyte == 0)
        return u"%1 KiB"_s.arg(bytes / kibibyte);
    return u"%1 bytes"_s.arg(bytes);
}

} // namespace

RequestFailure::RequestFailure(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
{}

RequestFailure RequestFailure::timeOut(QString description)
{
    return {Kind::TimeOut, std::move(description)};
}

RequestFailure RequestFailure::connectionFailure(QString description)
{
    return {Kind::ConnectionFailure, std::move(description)};
}

RequestFailure RequestFailure::formatFailure(QString description)
{
    return {Kind::FormatFailure, std::move(description)};
}

RequestFailure RequestFailure::recordMismatch(QString description)
{
    return {Kind::RecordMismatch, std::move(description)};
}

RequestFailure RequestFailure::replaced()
{
    return {Kind::Replaced, QStringLiteral("replaced by a newer poll")};
}

RequestFailure RequestFailure::bodyOverLimit(qint64 limit)
{
    // An oversized body shares its kind with unreadable content, so only the description tells the
    // two apart.
    return formatFailure(u"answer body is larger than the limit of "_s + describeSize(limit));
}

} // namespace quelmora
