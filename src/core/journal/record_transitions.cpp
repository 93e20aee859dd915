#include "journal/record_transitions.h"

#include <QList>

#include <algorithm>
#include <array>

namespace quelmora {

namespace {

using State = PrintRecord::State;

struct Transition
{
    State from;
    RecordEvent event;
    State to;
};

// Every change a record can make. A restart takes a record up where it stood, so some
// transitions go back a step: a job that was being handed over is handed over anew.
constexpr std::array transitions{
    // Taking the ticket on: its download and check.
    Transition{State::Downloading, RecordEvent::Downloaded, State::Pending},
    Transition{State::Downloading, RecordEvent::DownloadFailed, State::DownloadFailed},
    Transition{State::Downloading, RecordEvent::GivenUp, State::Failed},
    Transition{State::DownloadFailed, RecordEvent::ListedAgain, State::Downloading},
    // Handing it over, in two steps so that the job's id is journaled before its document.
    Transition{State::Pending, RecordEvent::HandedOver, State::Submitting},
    Transition{State::Retrying, RecordEvent::HandedOver, State::Submitting},
    Transition{State::Submitting, RecordEvent::HandedOver, State::Submitting},
    Transition{State::Sending, RecordEvent::HandedOver, State::Submitting},
    Transition{State::Submitting, RecordEvent::JobCreated, State::Sending},
    Transition{State::Sending, RecordEvent::DocumentSent, State::Queued},
    // The job's end.
    Transition{State::Queued, RecordEvent::Printed, State::Printed},
    Transition{State::Sending, RecordEvent::Printed, State::Printed},
    Transition{State::Queued, RecordEvent::CancelledAtPrinter, State::Cancelled},
    Transition{State::Sending, RecordEvent::CancelledAtPrinter, State::Cancelled},
    // A try that failed, and giving up.
    Transition{State::Pending, RecordEvent::TryFailed, State::Retrying},
    Transition{State::Retrying, RecordEvent::TryFailed, State::Retrying},
    Transition{State::Submitting, RecordEvent::TryFailed, State::Retrying},
    Transition{State::Sending, RecordEvent::TryFailed, State::Retrying},
    Transition{State::Queued, RecordEvent::TryFailed, State::Retrying},
    Transition{State::Pending, RecordEvent::GivenUp, State::Failed},
    Transition{State::Retrying, RecordEvent::GivenUp, State::Failed},
    Transition{State::Submitting, RecordEvent::GivenUp, State::Failed},
    Transition{State::Sending, RecordEvent::GivenUp, State::Failed},
    Transition{State::Queued, RecordEvent::GivenUp, State::Failed},
};

constexpr std::array allStates{
    State::Downloading, State::DownloadFailed, State::Pending, State::Retrying, State::Submitting,
    State::Sending,     State::Queued,         State::Printed, State::Failed,   State::Cancelled};

// The only event that comes from outside the pipeline: a poll listing the printing again.
constexpr bool isFromOutside(RecordEvent event)
{
    return event == RecordEvent::ListedAgain;
}

bool leadsTo(RecordEvent event, State state)
{
    return std::any_of(transitions.begin(), transitions.end(),
                       [&](const Transition &t) { return t.event == event && t.to == state; });
}

QStringList namesWhere(bool (*predicate)(State))
{
    QStringList names;
    for (const State state : allStates) {
        if (predicate(state))
            names.append(PrintRecord::stateName(state));
    }
    return names;
}

} // namespace

std::optional<PrintRecord::State> nextState(PrintRecord::State state, RecordEvent event)
{
    for (const Transition &transition : transitions) {
        if (transition.from == state && transition.event == event)
            return transition.to;
    }
    return std::nullopt;
}

bool isSettled(PrintRecord::State state)
{
    return std::none_of(transitions.begin(), transitions.end(), [&](const Transition &t) {
        return t.from == state && !isFromOutside(t.event);
    });
}

bool isWaiting(PrintRecord::State state)
{
    // The states reachable from a kept ticket without settling.
    QList<State> reached{*nextState(State::Downloading, RecordEvent::Downloaded)};
    for (qsizetype next = 0; next < reached.size(); ++next) {
        for (const Transition &t : transitions) {
            if (t.from == reached.at(next) && !isSettled(t.to) && !reached.contains(t.to))
                reached.append(t.to);
        }
    }
    return reached.contains(state);
}

bool isFailed(PrintRecord::State state)
{
    return leadsTo(RecordEvent::GivenUp, state);
}

bool endedUnprinted(PrintRecord::State state)
{
    return isSettled(state) && !leadsTo(RecordEvent::Printed, state);
}

QStringList settledStateNames()
{
    return namesWhere(&isSettled);
}

QStringList waitingStateNames()
{
    return namesWhere(&isWaiting);
}

QStringList failedStateNames()
{
    return namesWhere(&isFailed);
}

} // namespace quelmora
