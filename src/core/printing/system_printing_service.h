#pragma once

// The printing service of the platform the program is built for: Windows' print spooler on
// Windows, CUPS everywhere else. Only the program's composition names it; the rest of the
// program sees PrintingService.

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "printing/windows/win_printing_service.h"
#else
#include "printing/cups_printing_service.h"
#endif

namespace quelmora {

#ifdef Q_OS_WIN
using SystemPrintingService = WinPrintingService;
#else
using SystemPrintingService = CupsPrintingService;
#endif

} // namespace quelmora
