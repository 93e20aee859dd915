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
    // For a network receipt printer: a strip as wide as its dots print at 203 dpi, 15 mm long,
    // with 2 mm margins, so that the line prints at its own size (its capitals 4 mm tall) rather
    // than an A4 page shrunk to the roll.
    [[nodiscard]] static PageFormat receiptFormat(int dots);

    // Writes the page, blocking while libharu works: call it off the user-interface thread.
    [[nodiscard]] static Result<QByteArray, PrintFailure> write();
    // The page in another format, the line at the same place inside its margins.
    [[nodiscard]] static Result<QByteArray, PrintFailure> write(PageFormat format);
    // Writes the page on a worker thread.
    [[nodiscard]] static QCoro::Task<Result<QByteArray, PrintFailure>> generate();
    // A producer that ignores the format it is asked for and writes the A4 page anew each time.
    [[nodiscard]] static DocumentProducer producer();
    // The direct print of the test page on printerUrl, job "Document"; on a network receipt
    // printer the page is the receipt strip.
    [[nodiscard]] static DirectPrintJob printJob(const QString &printerUrl);
};

} // namespace quelmora
