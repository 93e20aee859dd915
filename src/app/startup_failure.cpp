#include "startup_failure.h"
#include "state/app_root.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool hasDisplay()
{
    // --help and the run without a window have no QApplication to show a box with.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen"_L1 && platform != "minimal"_L1;
}

} // namespace

int reportStartupFailure(const QString &what, const quelmora::Problem &problem)
{
    const QString reason = what + problem.message();
    std::fprintf(stderr, "quelmora-print-server: %s\n", qUtf8Printable(reason));
    if (hasDisplay())
        QMessageBox::critical(nullptr, quelmora::AppRoot::applicationTitle(), reason);
    return 1;
}

void reportStartupProblem(const QString &what, const quelmora::Problem &problem)
{
    std::fprintf(stderr, "quelmora-print-server: %s\n", qUtf8Printable(what + problem.message()));
}

void tellOperator(const QString &message)
{
    if (hasDisplay())
        QMessageBox::information(nullptr, quelmora::AppRoot::applicationTitle(), message);
}
