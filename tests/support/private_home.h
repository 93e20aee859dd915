#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points HOME, XDG_CONFIG_HOME and XDG_DATA_HOME of this process, and of the programs it starts,
// at home (made here) for the rest of the process: a run with no preferences or journal of an
// earlier one. False when the folder cannot be made.
[[nodiscard]] bool usePrivateHomeAt(const QString &home);

// A throw-away home folder for the current process: HOME points at it and XDG_CONFIG_HOME is
// unset (or set to configHome), until the object goes and the previous values return.
class PrivateHome
{
public:
    // configHome, when given, is a path relative to the new home.
    explicit PrivateHome(const QString &configHome = {});
    ~PrivateHome();
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    [[nodiscard]] bool isValid() const { return m_home.isValid(); }
    [[nodiscard]] QString path() const { return m_home.path(); }
    // Where the program should look for the user's autostart entries.
    [[nodiscard]] QString autostartFolder() const;

private:
    QTemporaryDir m_home;
    QString m_configHome;
    QByteArray m_previousHome;
    QByteArray m_previousConfigHome;
    bool m_hadConfigHome = false;
};
