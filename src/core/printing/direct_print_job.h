#pragma once

#include "common/result.h"
#include "printing/page_format.h"
#include "printing/print_failure.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace quelmora {

// Yields the bytes of a PDF document laid out for the page format it is given. The service may
// call it more than once for one job.
using DocumentProducer = std::function<QCoro::Task<Result<QByteArray, PrintFailure>>(PageFormat)>;

// Everything a direct print (no dialog) needs.
struct DirectPrintJob
{
    enum class OutputType { Generic };

    QString printerUrl;
    QString jobName;
    // The format proposed to the producer when the service does not pick one itself.
    PageFormat pageFormat;
    // On: the producer is asked for the format of the paper the printer will really use.
    bool dynamicLayout = true;
    // On: the printer's own settings would override the proposed format; the program never
    // asks for it.
    bool usePrinterSettings = false;
    OutputType outputType = OutputType::Generic;
    bool forceCustomPrintPaperSize = false;
    DocumentProducer producer;
    // The size of the document's first page in points, when known: the document is then
    // printed at its own size (see PaperPlacement and PagePlacement). Unknown: it is fitted to the
    // paper.
    std::optional<QSizeF> documentPageSize;
    int copies = 1;

    // A producer that yields the same bytes whatever format it is asked for.
    [[nodiscard]] static DocumentProducer fixedDocument(QByteArray pdf);
};

} // namespace quelmora
