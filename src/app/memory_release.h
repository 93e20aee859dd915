#pragma once

#include <QObject>
#include <QTimer>

class QQmlEngine;

namespace quelmora {

// When a screen or a rail destination goes, its views and states are freed, but the QML engine
// keeps its garbage until it next collects and the allocator keeps the freed pages. A while after
// each change (once the views have gone), both are asked to give the memory back, so that a
// program running all day does not hold on to the peak of the largest page it ever showed.
class MemoryRelease : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds settleTime{2000};

    explicit MemoryRelease(QQmlEngine &engine, QObject *parent = nullptr);

    // Releases once, settleTime after the last call.
    void schedule();

private:
    void release();

    QQmlEngine &m_engine;
    QTimer m_delay;
};

} // namespace quelmora
