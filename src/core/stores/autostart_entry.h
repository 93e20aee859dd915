#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace quelmora {

// The current user's XDG autostart entry for the program: a desktop entry in the autostart
// folder of the user's configuration, which the desktop session starts at login. Whether
// the program starts with the system is whether that file exists, so a change made by hand
// or by another copy of the program is what the next read sees.
class AutostartEntry
{
public:
    // The entry under configHome/autostart that starts executable.
    AutostartEntry(QString configHome, QString executable);

    // The entry of the user of environment: under $XDG_CONFIG_HOME/autostart, or under
    // $HOME/.config/autostart when XDG_CONFIG_HOME is unset or not an absolute path.
    [[nodiscard]] static AutostartEntry forUser(const QProcessEnvironment &environment,
                                                const QString &executable);

    [[nodiscard]] QString filePath() const;
    [[nodiscard]] bool exists() const;

    // Writes the entry, creating the folder if needed. Fails with why not.
    [[nodiscard]] Result<void, Problem> create() const;
    // Removes the entry; nothing to do when it does not exist. Fails with why not.
    [[nodiscard]] Result<void, Problem> remove() const;

    // The desktop entry that create() writes.
    [[nodiscard]] QByteArray contents() const;
    // A program path as one argument of an Exec key: quoted when it holds a character that
    // the desktop entry format reserves.
    [[nodiscard]] static QString execArgument(const QString &path);

private:
    QString m_configHome;
    QString m_executable;
};

} // namespace quelmora
