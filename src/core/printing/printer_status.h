#pragma once

#include <QString>
#include <QStringList>

namespace quelmora {

// What the printing system says about one printer right now.
struct PrinterStatus
{
    enum class State { Idle, Processing, Stopped };

    State state = State::Idle;
    bool acceptingJobs = true;
    // The printing system's reason keywords ("media-empty-error", "paused", ...), without
    // "none".
    QStringList reasons;
    // The printing system's own words about the state, when it has any.
    QString message;

    friend bool operator==(const PrinterStatus &, const PrinterStatus &) = default;
};

} // namespace quelmora
