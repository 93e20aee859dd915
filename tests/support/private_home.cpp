#include "private_home.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

PrivateHome::PrivateHome(const QString &configHome)
    : m_configHome(configHome.isEmpty() ? u".config"_s : configHome)
    , m_previousHome(qgetenv("HOME"))
    , m_previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , m_hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("HOME", m_home.path().toLocal8Bit());
    if (configHome.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", (m_home.path() + u'/' + configHome).toLocal8Bit());
}

PrivateHome::~PrivateHome()
{
    qputenv("HOME", m_previousHome);
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString PrivateHome::autostartFolder() const
{
    return m_home.path() + u'/' + m_configHome + u"/autostart"_s;
}

bool usePrivateHomeAt(const QString &home)
{
    if (!QDir().mkpath(home))
        return false;
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    return true;
}
