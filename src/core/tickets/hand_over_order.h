#pragma once

#include <QHash>
#include <QObject>

#include <map>

namespace quelmora {

// Keeps the tickets of each display going to the printer in the order the platform created
// them (ascending printing id), whatever order their downloads finish in: a kitchen works its
// tickets in the order they come out.
//
// A ticket is placed when it is taken on and is then fetching (being downloaded and checked).
// Once ready it waits for its turn: no earlier ticket of the display is still fetching or
// ready, and no other ticket of the display is being handed over. It then hands over (job
// created, document sent) and leaves. A ticket that fails leaves at once, so it holds no one
// back; one tried again later is placed again as ready.
class HandOverOrder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void placeFetching(qint64 displayId, qint64 printingId);
    void markReady(qint64 displayId, qint64 printingId);
    // Whether the ticket, ready, may be handed over now.
    [[nodiscard]] bool isTurnOf(qint64 displayId, qint64 printingId) const;
    void beginHandOver(qint64 displayId, qint64 printingId);
    void leave(qint64 displayId, qint64 printingId);
    // Whether the ticket has a place (for tests and checks).
    [[nodiscard]] bool isPlaced(qint64 displayId, qint64 printingId) const;

Q_SIGNALS:
    // A ticket moved on or left: whoever waits for a turn looks again.
    void changed();

private:
    enum class Phase { Fetching, Ready, HandingOver };
    // By printing id, so that the earliest comes first.
    using Display = std::map<qint64, Phase>;

    void set(qint64 displayId, qint64 printingId, Phase phase);

    QHash<qint64, Display> m_displays;
};

} // namespace quelmora
