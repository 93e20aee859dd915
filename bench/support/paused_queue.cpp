#include "paused_queue.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace PausedQueue {

QByteArray ticket()
{
    static const QByteArray pdf = [] {
        QByteArray bytes;
        QTemporaryFile file;
        if (!file.open())
            return bytes;
        {
            QPdfWriter writer(file.fileName());
            writer.setPageSize(QPageSize(QPageSize::A4));
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), u"Pedido #100234 · S/ 12,50"_s);
        }
        file.seek(0);
        return file.readAll();
    }();
    return pdf;
}

void cancelQueuedJobs()
{
    QProcess::execute(u"cancel"_s, {u"-a"_s, name});
}

int runBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        qWarning("CUPS_SERVER is not set: run this under tools/with-cups");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace PausedQueue
