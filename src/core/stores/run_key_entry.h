#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

namespace quelmora {

// The current user's entry under the registry key that Windows runs at login
// (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run): a value named after the
// program whose data is the command line that starts it. Whether the program starts with the
// system is whether that value exists, so a change made by hand (or in the Settings app's
// Startup page, which edits the same key) is what the next read sees.
class RunKeyEntry
{
public:
    // The entry that starts executable, in the settings at settingsPath in format: the
    // registry key itself on Windows; a file elsewhere, for tests.
    RunKeyEntry(QString settingsPath, QSettings::Format format, QString executable);

    // The entry of the current user. The environment is not needed on Windows; the parameter
    // matches AutostartEntry::forUser so that either can be chosen by platform.
    [[nodiscard]] static RunKeyEntry forUser(const QProcessEnvironment &environment,
                                             const QString &executable);

    [[nodiscard]] bool exists() const;
    // Writes the entry. Fails with why not.
    [[nodiscard]] Result<void, Problem> create() const;
    // Removes the entry; nothing to do when it does not exist. Fails with why not.
    [[nodiscard]] Result<void, Problem> remove() const;

    // The value's name under the Run key.
    [[nodiscard]] static QString valueName();
    // The command line stored in the value: the program's path with backslashes, in double
    // quotes so that a path with spaces ("C:\Program Files\...") stays one argument; Windows
    // paths cannot hold a double quote, so none needs escaping.
    [[nodiscard]] static QString commandLine(const QString &executable);

private:
    QString m_settingsPath;
    QSettings::Format m_format;
    QString m_executable;
};

} // namespace quelmora
