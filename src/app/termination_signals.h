#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quelmora {

// SIGTERM and SIGINT as a Qt signal on the event loop, so that an unattended run stops the way
// it chooses (polling first, then the hand-overs in progress) instead of dying mid-ticket. The
// handler only writes a byte to a pipe; the event loop reads it. One object per process.
// Elsewhere than on Unix nothing is caught (a console program there ends with its window).
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    // The first SIGTERM or SIGINT; a later one ends the process at once, as by default.
    void terminationRequested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quelmora
