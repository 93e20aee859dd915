#pragma once

#include "common/result.h"
#include "printing/escpos/escpos_address.h"
#include "printing/escpos/escpos_status.h"
#include "printing/print_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include <chrono>
#include <memory>

namespace quelmora {

// One TCP connection to a receipt printer: its status asked, a job written, closed when the
// link goes. Plain Qt networking, the same on every system.
class EscPosLink
{
public:
    explicit EscPosLink(EscPosAddress address);
    ~EscPosLink();
    EscPosLink(const EscPosLink &) = delete;
    EscPosLink &operator=(const EscPosLink &) = delete;

    // Fails with the socket's words when the printer refuses or does not answer by the deadline.
    [[nodiscard]] QCoro::Task<Result<void, PrintFailure>> open(QDeadlineTimer deadline);
    // DLE EOT 1, 2 and 4, each answer awaited up to answerWait. A printer silent on the first
    // question is not asked the others: it ignores them (answered stays false).
    [[nodiscard]] QCoro::Task<EscPosStatus> askStatus(std::chrono::milliseconds answerWait);
    // Writes every byte by the deadline, or fails.
    [[nodiscard]] QCoro::Task<Result<void, PrintFailure>> write(QByteArray bytes,
                                                                QDeadlineTimer deadline);

private:
    QCoro::Task<std::optional<char>> ask(int n, std::chrono::milliseconds answerWait);

    EscPosAddress m_address;
    std::unique_ptr<QTcpSocket> m_socket;
};

} // namespace quelmora
