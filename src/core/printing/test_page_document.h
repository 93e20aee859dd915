#pragma once

#include "common/result.h"
#include "printing/direct_print_job.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

namespace quelmora {

// The printer test page: one A4 portrait page with the single line "Prueba exitosa!" in the
// standard (not embedded) Helvetica at the top left of the area inside 2 cm margins, with 5
// points of free space around it. Written with libharu.
class TestPageDocument
{
public:
    static constexpr double marginCentimetres = 2.0;
    // Free space on every side of the text, in points.
    static constexpr double textPadding = 5.0;
    static constexpr double fontSize = 16.0;

    [[nodiscard]] static QString text();
    // A4 portrait with the 2 cm margins.
    [[nodiscard]] static PageFormat pageFormat();

    // Writes the page, blocking while libharu works: call it off the user-interface thread.
    [[nodiscard]] static Result<QByteArray, PrintFailure> write();
    // Writes the page on a worker thread.
    [[nodiscard]] static QCoro::Task<Result<QByteArray, PrintFailure>> generate();
    // A producer that ignores the format it is asked for and writes the A4 page anew each time.
    [[nodiscard]] static DocumentProducer producer();
    // The direct print of the test page on printerUrl, job "Document".
    [[nodiscard]] static DirectPrintJob printJob(const QString &printerUrl);
};

} // namespace quelmora
