#include "stores/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QString fileName = QStringLiteral(QUELMORA_APP_ID ".desktop");

} // namespace

AutostartEntry::AutostartEntry(QString configHome, QString executable)
    : m_configHome(std::move(configHome))
    , m_executable(std::move(executable))
{}

AutostartEntry AutostartEntry::forUser(const QProcessEnvironment &environment,
                                       const QString &executable)
{
    // The XDG base directory rules ignore relative paths in these variables.
    const QString configured = environment.value(u"XDG_CONFIG_HOME"_s);
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return {configured, executable};
    const QString home = environment.value(u"HOME"_s, QDir::homePath());
    return {home + u"/.config"_s, executable};
}

QString AutostartEntry::filePath() const
{
    return m_configHome + u"/autostart/"_s + fileName;
}

bool AutostartEntry::exists() const
{
    return QFileInfo::exists(filePath());
}

Result<void, Problem> AutostartEntry::create() const
{
    const QString folder = QFileInfo(filePath()).path();
    if (!QDir().mkpath(folder))
        return Problem(u"cannot create the folder %1"_s.arg(folder));
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return Problem(u"cannot write %1: %2"_s.arg(filePath(), file.errorString()));
    file.write(contents());
    if (!file.commit())
        return Problem(u"cannot write %1: %2"_s.arg(filePath(), file.errorString()));
    return {};
}

Result<void, Problem> AutostartEntry::remove() const
{
    QFile file(filePath());
    if (!file.exists() || file.remove())
        return {};
    return Problem(u"cannot remove %1: %2"_s.arg(filePath(), file.errorString()));
}

QByteArray AutostartEntry::contents() const
{
    const QString entry = u"[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Servidor de impresiones Quelmora\n"
                          "Comment=Imprime los tickets de los pedidos de la tienda\n"
                          "Exec=%1\n"
                          "Icon=" QUELMORA_APP_ID "\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"_s.arg(execArgument(m_executable));
    return entry.toUtf8();
}

QString AutostartEntry::execArgument(const QString &path)
{
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`="_s;
    // A percent sign would start a field code, quoted or not.
    QString escaped = path;
    escaped.replace(u"%"_s, u"%%"_s);
    const bool plain =
        std::none_of(path.cbegin(), path.cend(), [](QChar c) { return reserved.contains(c); });
    if (plain)
        return escaped;
    // Inside quotes, ", `, $ and \ take a backslash; the value itself then escapes every
    // backslash once more.
    QString quoted;
    for (const QChar c : escaped) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u"\\"_s, u"\\\\"_s);
    return u'"' + quoted + u'"';
}

} // namespace quelmora
