#include "net/request_failure.h"

namespace quelmora {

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

} // namespace quelmora
