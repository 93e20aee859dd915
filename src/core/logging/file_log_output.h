#pragma once

#include "log_output.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

namespace quelmora {

// Appends each record to the log file as UTF-8 lines ended by a line feed, colour sequences
// included. The file is opened once, when the output is made, and stays open. A failed write
// (a full disk) is dropped silently: the other outputs still get the record.
//
// The file is rotated so that a program running for weeks does not fill the disk: when a record
// would take the file past the size limit, "name.log" becomes "name.1.log" (older ones move up
// to "name.5.log", the oldest is dropped) and a new "name.log" starts. Rotation happens between
// records, so a record is always written whole to one file. Writes from several threads are
// serialised.
class FileLogOutput : public LogOutput
{
public:
    static constexpr qint64 defaultMaxBytes = 10 * 1024 * 1024;
    static constexpr int keptOldFiles = 5;

    explicit FileLogOutput(const QString &path, qint64 maxBytes = defaultMaxBytes);

    void write(const QStringList &lines) override;
    [[nodiscard]] QString name() const override;
    [[nodiscard]] bool isOpen() const;

    // The rotated file number `index` (1 the newest) of the log at path: "x.log" → "x.1.log".
    [[nodiscard]] static QString rotatedPath(const QString &path, int index);
    // The log at path and its rotated files, current first, as far as they exist.
    [[nodiscard]] static QStringList existingFiles(const QString &path);

private:
    [[nodiscard]] bool open();
    void rotate();

    mutable QMutex m_mutex;
    QFile m_file;
    const qint64 m_maxBytes;
};

} // namespace quelmora
