#pragma once

#include "log_output.h"

#include <cstdio>

namespace quelmora {

// Writes each record's lines, colour sequences included, to a stream (standard output unless
// told otherwise) and flushes it after every record.
class ConsoleLogOutput : public LogOutput
{
public:
    explicit ConsoleLogOutput(std::FILE *stream = stdout);

    void write(const QStringList &lines) override;
    [[nodiscard]] QString name() const override;

private:
    std::FILE *m_stream;
};

} // namespace quelmora
