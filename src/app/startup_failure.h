#pragma once

#include "common/problem.h"

#include <QString>

// Tells the operator why the program cannot start (standard error, and a
// message box when there is a display): what could not be done, then the
// problem. Returns the exit status to use.
int reportStartupFailure(const QString &what, const quelmora::Problem &problem);

// Tells of a problem that start-up goes on past (standard error; the log and the window say it
// in their own way): what could not be done, then the problem.
void reportStartupProblem(const QString &what, const quelmora::Problem &problem);

// Shows message in a message box when there is a display; nothing otherwise.
void tellOperator(const QString &message);
