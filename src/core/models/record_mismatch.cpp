#include "models/record_mismatch.h"

using namespace Qt::StringLiterals;

namespace quelmora {

RecordMismatch::RecordMismatch(QString description)
    : m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{}

RecordMismatch RecordMismatch::within(const QString &location) const
{
    return RecordMismatch(location + u": "_s + m_description);
}

} // namespace quelmora
