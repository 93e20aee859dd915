#include "console_log_output.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace quelmora {

ConsoleLogOutput::ConsoleLogOutput(std::FILE *stream)
    : m_stream(stream)
{}

void ConsoleLogOutput::write(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toUtf8();
        text += '\n';
    }
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), m_stream);
    std::fflush(m_stream);
}

QString ConsoleLogOutput::name() const
{
    return u"console"_s;
}

} // namespace quelmora
