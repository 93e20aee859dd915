#include "file_log_output.h"

using namespace Qt::StringLiterals;

namespace quelmora {

FileLogOutput::FileLogOutput(const QString &path)
    : m_file(path)
{
    // Unbuffered: every record reaches the system in one write, so it is kept even when the
    // program is killed right after logging. No text mode: lines end in a bare line feed.
    (void)m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void FileLogOutput::write(const QStringList &lines)
{
    if (!m_file.isOpen())
        return;
    QByteArray text = lines.join(u'\n').toUtf8();
    text += '\n';
    (void)m_file.write(text);
}

QString FileLogOutput::name() const
{
    return u"file "_s + m_file.fileName();
}

} // namespace quelmora
