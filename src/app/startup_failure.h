#pragma once

#include "common/problem.h"

#include <QString>

// Tells the operator why the program cannot start (standard error, and a
// message box when there is a display): what could not be done, then the
// problem. Returns the exit status to use.
int reportStartupFailure(const QString &what, const quelmora::Problem &problem);
