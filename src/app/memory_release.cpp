#include "memory_release.h"

#include <QQmlEngine>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quelmora {

MemoryRelease::MemoryRelease(QQmlEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(settleTime);
    connect(&m_delay, &QTimer::timeout, this, &MemoryRelease::release);
}

void MemoryRelease::schedule()
{
    m_delay.start();
}

void MemoryRelease::release()
{
    m_engine.collectGarbage();
#if defined(__GLIBC__)
    // glibc keeps freed pages for later allocations; other allocators give them back themselves.
    malloc_trim(0);
#endif
}

} // namespace quelmora
