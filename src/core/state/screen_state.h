#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// The state of one screen shown at the root. A replaced screen is disposed at once but deleted
// only once the event loop is back, so that its view can go first; a wait that ends in between
// must still see it as gone.
class ScreenState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;

    // Marks the screen as gone, tells disposing() and schedules its deletion.
    void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

    // Whether the screen behind guard is still shown; the check after every wait.
    template<typename Screen>
    [[nodiscard]] static bool stillShown(const QPointer<Screen> &guard)
    {
        return guard && !guard->isDisposed();
    }

Q_SIGNALS:
    // The screen has just been removed; what it runs should stop now.
    void disposing();

private:
    bool m_disposed = false;
};

} // namespace quelmora
