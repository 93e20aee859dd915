#pragma once

#include <QString>

// Tells the operator why the program cannot start (standard error, and a
// message box when there is a display) and returns the exit status to use.
int reportStartupFailure(const QString &reason);
