#pragma once

#include "net/endpoint_settings.h"

#include <QDateTime>
#include <QString>

namespace quelmora {

class TicketPipeline;
class PrintingService;

// Where a diagnostics bundle takes its contents from. The pipeline and the printing service
// must outlive the bundle's writing.
struct DiagnosticsSources
{
    TicketPipeline &pipeline;
    PrintingService &printing;
    EndpointSettings endpoints;
    QString version;
    // The current log file; its rotated files are found beside it.
    QString logFile;
    // The preferences' QSettings file (SettingsPreferencesStore::location()).
    QString settingsFile;
    // The bundle's time: the journal's last days are counted back from it.
    QDateTime now;
};

} // namespace quelmora
