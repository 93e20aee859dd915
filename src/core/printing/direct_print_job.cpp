/*
 * Wraps finished PDF bytes in a producer that yields a copy on each call.
 */
#include "printing/direct_print_job.h"

namespace quelmora {

DocumentProducer DirectPrintJob::fixedDocument(QByteArray pdf)
{
    return [pdf = std::move(pdf)](PageFormat) -> QCoro::Task<Result<QByteArray, PrintFailure>> {
        co_return pdf;
    };
}

} // namespace quelmora
