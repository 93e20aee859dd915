/*
 * Talks to one receipt printer over a TCP socket without blocking the thread: each wait is a
 * co_await bounded by a deadline or an answer time. open() must succeed before askStatus() or
 * write() is of use, and both may then be called in turn on the same connection. The link has to
 * outlive its running tasks, since they use its socket after each wait.
 */
#include "printing/escpos/escpos_link.h"

#include "printing/escpos/escpos_commands.h"

#include <QCoro/QCoroAbstractSocket>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quelmora {

EscPosLink::EscPosLink(EscPosAddress address)
    : m_address(std::move(address))
    , m_socket(std::make_unique<QTcpSocket>())
{}

EscPosLink::~EscPosLink()
{
    // Closes at once and drops unsent bytes; after a successful write() the socket's buffer holds
    // none.
    m_socket->abort();
}

QCoro::Task<Result<void, PrintFailure>> EscPosLink::open(QDeadlineTimer deadline)
{
    // Awaited state by state: a refused connection ends the wait at once, where waiting for
    // the connected signal alone would last until the deadline.
    m_socket->connectToHost(m_address.host, m_address.port);
    // connectToHost() leaves the unconnected state when called, so finding that state here means
    // the attempt has failed. Looking up the host and connecting are separate states, hence the
    // loop.
    while (m_socket->state() != QAbstractSocket::ConnectedState &&
           m_socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // At least 1 ms, for a deadline that passes between the loop's check and this line.
        auto changing = qCoro(m_socket.get(), &QAbstractSocket::stateChanged,
                              std::max(1ms, std::chrono::milliseconds(deadline.remainingTime())));
        co_await std::move(changing);
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        co_return Result<void, PrintFailure>();
    // The reason is taken before abort(), which itself leads to the unconnected state. A socket
    // still trying at the deadline is reported as "no answer".
    const QString why = m_socket->state() == QAbstractSocket::UnconnectedState
                            ? m_socket->errorString()
                            : u"no answer"_s;
    m_socket->abort();
    co_return PrintFailure(u"the printer %1 cannot be reached: %2"_s.arg(m_address.display(), why));
}

QCoro::Task<std::optional<char>> EscPosLink::ask(int n, std::chrono::milliseconds answerWait)
{
    // An answer that came too late to an earlier question is not this one's.
    m_socket->readAll();
    m_socket->write(EscPosCommands::statusQuestion(n));
    QElapsedTimer waited;
    waited.start();
    while (m_socket->bytesAvailable() == 0 &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        // The time left is counted from the question, so repeated wake-ups do not lengthen the
        // wait.
        const auto left = answerWait - std::chrono::milliseconds(waited.elapsed());
        if (left <= 0ms)
            co_return std::nullopt;
        auto waiting = qCoro(m_socket.get()).waitForReadyRead(left);
        if (!co_await std::move(waiting))
            co_return std::nullopt;
    }
    char byte = 0;
    // One byte is the whole answer. A timeout and a closed connection both come back as nothing,
    // and the caller cannot tell them apart.
    if (!m_socket->getChar(&byte))
        co_return std::nullopt;
    co_return byte;
}

QCoro::Task<EscPosStatus> EscPosLink::askStatus(std::chrono::milliseconds answerWait)
{
    // Asked one at a time, because the answers are matched to the questions by order alone. A
    // silent printer costs one answerWait here, not three.
    auto asking = ask(1, answerWait);
    const std::optional<char> printer = co_await std::move(asking);
    if (!printer)
        co_return EscPosStatus{};
    auto askingCause = ask(2, answerWait);
    const std::optional<char> cause = co_await std::move(askingCause);
    auto askingPaper = ask(4, answerWait);
    const std::optional<char> paper = co_await std::move(askingPaper);
    co_return EscPosStatus::fromAnswers(printer, cause, paper);
}

QCoro::Task<Result<void, PrintFailure>> EscPosLink::write(QByteArray bytes, QDeadlineTimer deadline)
{
    const auto failed = [this](const QString &why) {
        return PrintFailure(u"the ticket could not be written whole to the printer %1: %2"_s.arg(
            m_address.display(), why));
    };
    // A full count only means that the socket has buffered the bytes; the loop below waits until
    // they have left it.
    if (m_socket->write(bytes) != bytes.size())
        co_return failed(m_socket->errorString());
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            co_return failed(m_socket->errorString());
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            co_return failed(u"the time for a job ran out"_s);
        auto writing = qCoro(m_socket.get()).waitForBytesWritten(std::chrono::milliseconds(left));
        // A wait that ends without progress is no failure by itself: the buffer may have emptied
        // meanwhile, or time and connection may remain for another round.
        if (!co_await std::move(writing) && m_socket->bytesToWrite() > 0 &&
            (deadline.hasExpired() || m_socket->state() != QAbstractSocket::ConnectedState))
            co_return failed(deadline.hasExpired() ? u"the time for a job ran out"_s
                                                   : m_socket->errorString());
    }
    // Success says that the socket handed everything on, not that it was printed; sendDocument()
    // asks the status again for that.
    co_return Result<void, PrintFailure>();
}

} // namespace quelmora
