#include "memory_log_output.h"

#include <QMutexLocker>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QString withoutColours(const QString &line)
{
    if (!line.contains(u'\x1B'))
        return line;
    static const QRegularExpression colourSequence(u"\x1B\\[[0-9;]*[a-zA-Z]"_s);
    QString plain = line;
    plain.remove(colourSequence);
    return plain;
}

} // namespace

MemoryLogOutput::MemoryLogOutput(QObject *parent)
    : QObject(parent)
{}

MemoryLogOutput *MemoryLogOutput::instance()
{
    // Never destroyed: log calls may come until the very end of the process.
    static MemoryLogOutput *const output = new MemoryLogOutput;
    return output;
}

QStringList MemoryLogOutput::logLines() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lines;
}

void MemoryLogOutput::clearLogLines()
{
    const QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void MemoryLogOutput::write(const QStringList &lines)
{
    // Posted under the lock, so that snapshots of records written from several threads are
    // delivered in the order of the lines they hold.
    const QMutexLocker lock(&m_mutex);
    for (const QString &line : lines)
        m_lines.append(withoutColours(line));
    if (m_lines.size() > maxLines)
        m_lines.remove(0, m_lines.size() - maxLines);

    // The snapshot is taken now and delivered later, so that a listener never runs inside the
    // log call and later records or clearing cannot change what it receives.
    QMetaObject::invokeMethod(
        this, [this, snapshot = m_lines] { Q_EMIT logStream(snapshot); }, Qt::QueuedConnection);
}

QString MemoryLogOutput::name() const
{
    return u"memory"_s;
}

} // namespace quelmora
