#pragma once

#include "log_output.h"

#include <QFile>

namespace quelmora {

// Appends each record to the log file as UTF-8 lines ended by a line feed, colour sequences
// included. The file is opened once, when the output is made, and stays open. A failed write
// (a full disk) is dropped silently: the other outputs still get the record.
class FileLogOutput : public LogOutput
{
public:
    explicit FileLogOutput(const QString &path);

    void write(const QStringList &lines) override;
    [[nodiscard]] QString name() const override;
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }

private:
    QFile m_file;
};

} // namespace quelmora
