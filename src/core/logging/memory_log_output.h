#pragma once

#include "log_output.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

namespace quelmora {

// Keeps the most recent log lines without their colour sequences, for the log console panel,
// and announces a snapshot of them after every record. Records may be written from any thread;
// the snapshots are delivered on the thread the output lives in (the window's).
class MemoryLogOutput : public QObject, public LogOutput
{
    Q_OBJECT

public:
    // The line cap, applied once per record after all of its lines are in.
    static constexpr qsizetype maxLines = 1000;

    explicit MemoryLogOutput(QObject *parent = nullptr);

    // The process-wide buffer that the global logger writes to.
    static MemoryLogOutput *instance();

    // Oldest first.
    [[nodiscard]] QStringList logLines() const;
    void clearLogLines();

    void write(const QStringList &lines) override;
    [[nodiscard]] QString name() const override;

Q_SIGNALS:
    // One per record: the lines as they were right after that record, delivered from the event
    // loop once the log call has returned, in record order.
    void logStream(const QStringList &snapshot);

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace quelmora
