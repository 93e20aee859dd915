#pragma once

// Measures of the GUI thread's event loop for the benchmarks that run the program's screens:
// the CPU time of every event it handles, and how long it goes without turning.
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

// A turn of the event loop longer than this misses a frame.
constexpr double frameMs = 16;

// CPU time of the calling thread.
inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// What the event loop of the GUI thread did, from events handed to it by the application.
struct EventLoopMeter
{
    qint64 busyCpuNs = 0;
    // The heaviest single event: the most CPU time the GUI thread spent on one.
    qint64 heaviestEventCpuNs = 0;
    QByteArray heaviestEventReceiver;
    QEvent::Type heaviestEventType = QEvent::None;

    // The receiver's parent, when it has one, tells whose timer or reply it was.
    void record(const char *receiverClass, const char *parentClass, QEvent::Type type, qint64 cpuNs)
    {
        busyCpuNs += cpuNs;
        if (cpuNs <= heaviestEventCpuNs)
            return;
        heaviestEventCpuNs = cpuNs;
        heaviestEventReceiver = receiverClass;
        if (parentClass)
            heaviestEventReceiver += QByteArray(" (child of ") + parentClass + ')';
        heaviestEventType = type;
    }
};

// Times every event the GUI thread handles, outermost only (an event sent from inside another
// is part of it). The heartbeat's own events are left out of the busy time.
class MeteredApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    void setMeter(EventLoopMeter *meter, const QObject *heartbeat)
    {
        m_meter = meter;
        m_heartbeat = heartbeat;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_meter || m_depth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        // Read before the event is handled: a deferred delete takes the receiver with it.
        const bool isHeartbeat = receiver == m_heartbeat;
        const char *receiverClass = receiver->metaObject()->className();
        const char *parentClass =
            receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const QEvent::Type type = event->type();
        ++m_depth;
        const qint64 cpuStart = threadCpuNs();
        const bool handled = QGuiApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuStart;
        --m_depth;
        if (!isHeartbeat)
            m_meter->record(receiverClass, parentClass, type, cpu);
        return handled;
    }

private:
    EventLoopMeter *m_meter = nullptr;
    const QObject *m_heartbeat = nullptr;
    int m_depth = 0;
};

// How long the calling thread has waited for a core, from the scheduler's statistics (the second
// field of its schedstat); 0 where the kernel does not keep them.
class RunQueueWait
{
public:
    RunQueueWait()
        : m_file(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {}
    ~RunQueueWait()
    {
        if (m_file >= 0)
            ::close(m_file);
    }
    RunQueueWait(const RunQueueWait &) = delete;
    RunQueueWait &operator=(const RunQueueWait &) = delete;

    [[nodiscard]] qint64 totalNs() const
    {
        char text[128] = {};
        if (m_file < 0 || ::pread(m_file, text, sizeof text - 1, 0) <= 0)
            return 0;
        char *end = nullptr;
        std::strtoll(text, &end, 10);
        return std::strtoll(end, nullptr, 10);
    }

private:
    int m_file;
};

// A 1 ms timer on the GUI thread: the gap between two of its ticks, less the millisecond, is
// how long the event loop was kept from turning. Over the same gap, the thread's CPU time is the
// work that kept it, and its time in the run queue is the wait for a core that other threads
// and programs caused.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(std::chrono::milliseconds(1));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
    }

    [[nodiscard]] const QTimer *timer() const { return &m_timer; }

    void start()
    {
        m_lastCpuNs = threadCpuNs();
        m_lastWaitNs = m_runQueueWait.totalNs();
        m_sinceLastBeat.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

    [[nodiscard]] double maxStallMs() const { return double(m_maxStallNs) / 1e6; }
    // Of the longest stall, the thread's CPU time and the time it spent waiting for a core.
    [[nodiscard]] double maxStallCpuMs() const { return double(m_maxStallCpuNs) / 1e6; }
    [[nodiscard]] double maxStallWaitMs() const { return double(m_maxStallWaitNs) / 1e6; }
    // The most CPU time spent between two ticks: the longest stall the thread's own work
    // causes, on a core of its own.
    [[nodiscard]] double maxWorkMs() const { return double(m_maxWorkNs) / 1e6; }
    [[nodiscard]] int stallsOver(double ms) const
    {
        return int(std::count_if(m_stallsNs.cbegin(), m_stallsNs.cend(),
                                 [ms](qint64 stall) { return double(stall) / 1e6 > ms; }));
    }

private:
    void beat()
    {
        const qint64 stall = m_sinceLastBeat.nsecsElapsed() - 1'000'000;
        m_sinceLastBeat.start();
        const qint64 cpu = threadCpuNs();
        const qint64 wait = m_runQueueWait.totalNs();
        if (stall > m_maxStallNs) {
            m_maxStallNs = stall;
            m_maxStallCpuNs = cpu - m_lastCpuNs;
            m_maxStallWaitNs = wait - m_lastWaitNs;
        }
        m_maxWorkNs = std::max(m_maxWorkNs, cpu - m_lastCpuNs);
        m_lastCpuNs = cpu;
        m_lastWaitNs = wait;
        if (double(stall) / 1e6 > frameMs / 2)
            m_stallsNs.push_back(stall);
    }

    QTimer m_timer;
    RunQueueWait m_runQueueWait;
    QElapsedTimer m_sinceLastBeat;
    qint64 m_lastCpuNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_maxStallNs = 0;
    qint64 m_maxStallCpuNs = 0;
    qint64 m_maxStallWaitNs = 0;
    qint64 m_maxWorkNs = 0;
    std::vector<qint64> m_stallsNs;
};
