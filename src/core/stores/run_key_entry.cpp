#include "stores/run_key_entry.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

Result<void, Problem> settingsOutcome(QSettings::Status status, const QString &what)
{
    switch (status) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return Problem(u"cannot %1: access denied"_s.arg(what));
    case QSettings::FormatError:
        return Problem(u"cannot %1: the settings cannot be read"_s.arg(what));
    }
    return Problem(u"cannot %1"_s.arg(what));
}

} // namespace

RunKeyEntry::RunKeyEntry(QString settingsPath, QSettings::Format format, QString executable)
    : m_settingsPath(std::move(settingsPath))
    , m_format(format)
    , m_executable(std::move(executable))
{}

RunKeyEntry RunKeyEntry::forUser(const QProcessEnvironment &, const QString &executable)
{
    return {u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"_s,
            QSettings::NativeFormat, executable};
}

QString RunKeyEntry::valueName()
{
    return QStringLiteral(QUELMORA_APP_ID);
}

bool RunKeyEntry::exists() const
{
    const QSettings settings(m_settingsPath, m_format);
    return settings.contains(valueName());
}

Result<void, Problem> RunKeyEntry::create() const
{
    QSettings settings(m_settingsPath, m_format);
    settings.setValue(valueName(), commandLine(m_executable));
    settings.sync();
    return settingsOutcome(settings.status(), u"write the startup entry %1"_s.arg(valueName()));
}

Result<void, Problem> RunKeyEntry::remove() const
{
    QSettings settings(m_settingsPath, m_format);
    settings.remove(valueName());
    settings.sync();
    return settingsOutcome(settings.status(), u"remove the startup entry %1"_s.arg(valueName()));
}

QString RunKeyEntry::commandLine(const QString &executable)
{
    QString path = executable;
    path.replace(u'/', u'\\');
    return u'"' + path + u'"';
}

} // namespace quelmora
