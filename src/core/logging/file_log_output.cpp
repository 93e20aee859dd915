#include "file_log_output.h"

#include <QFileInfo>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace quelmora {

FileLogOutput::FileLogOutput(const QString &path, qint64 maxBytes)
    : m_file(path)
    , m_maxBytes(maxBytes)
{
    (void)open();
}

bool FileLogOutput::open()
{
    // Unbuffered: every record reaches the system in one write, so it is kept even when the
    // program is killed right after logging. No text mode: lines end in a bare line feed.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void FileLogOutput::write(const QStringList &lines)
{
    QByteArray text = lines.join(u'\n').toUtf8();
    text += '\n';
    const QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    // A record larger than the limit still goes whole into a file of its own.
    if (m_file.size() > 0 && m_file.size() + text.size() > m_maxBytes)
        rotate();
    if (m_file.isOpen())
        (void)m_file.write(text);
}

QString FileLogOutput::name() const
{
    return u"file "_s + m_file.fileName();
}

bool FileLogOutput::isOpen() const
{
    const QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

QString FileLogOutput::rotatedPath(const QString &path, int index)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? path : path.chopped(suffix.size() + 1);
    return suffix.isEmpty() ? u"%1.%2"_s.arg(stem).arg(index)
                            : u"%1.%2.%3"_s.arg(stem).arg(index).arg(suffix);
}

QStringList FileLogOutput::existingFiles(const QString &path)
{
    QStringList files;
    if (QFileInfo::exists(path))
        files.append(path);
    for (int index = 1; index <= keptOldFiles; ++index) {
        if (const QString old = rotatedPath(path, index); QFileInfo::exists(old))
            files.append(old);
    }
    return files;
}

// When a rename fails the output goes on appending to the file it has, rather than lose
// records; the next record tries again.
void FileLogOutput::rotate()
{
    const QString path = m_file.fileName();
    m_file.close();
    (void)QFile::remove(rotatedPath(path, keptOldFiles));
    for (int index = keptOldFiles - 1; index >= 1; --index) {
        const QString older = rotatedPath(path, index);
        if (QFileInfo::exists(older))
            (void)QFile::rename(older, rotatedPath(path, index + 1));
    }
    (void)QFile::rename(path, rotatedPath(path, 1));
    (void)open();
}

} // namespace quelmora
