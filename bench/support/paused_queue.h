#pragma once

#include <QByteArray>
#include <QString>

// What the printing benchmarks share: the paused queue of tools/with-cups, which accepts and
// keeps jobs without filtering them, a one-page ticket to send it, and the program's main.
namespace PausedQueue {

inline const QString name = QStringLiteral("QuelmoraTestPaused");

// A one-page A4 ticket drawn with QPdfWriter, made once.
[[nodiscard]] QByteArray ticket();
// Cancels every job the benchmark left on the queue.
void cancelQueuedJobs();
// Runs the benchmarks inside a headless GUI application (the ticket is drawn with fonts).
int runBenchmarks(int argc, char **argv);

} // namespace PausedQueue
