#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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
