#pragma once

#include "common/problem.h"
#include "common/result.h"
#include "diagnostics/diagnostics_sources.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace quelmora {

// A .zip file that the shop sends to support when something goes wrong: the log files (current
// and rotated), the print journal's last 7 days as CSV, the printers with their state and
// default paper, the program's version and endpoints, and the preferences. It never holds a
// password, token or other credential (the credential store is not read; settings named like a
// secret are left out; endpoints lose any user information and query), nor a ticket's bytes.
class DiagnosticsBundle
{
public:
    static constexpr int journalDays = 7;

    struct Entry
    {
        QString name;
        QByteArray data;
    };

    // Gathers the contents on the calling thread, then writes the archive at zipPath on a
    // worker thread; fails with why, in the operator's words. A file already at zipPath is
    // replaced only once the new archive is complete.
    [[nodiscard]] static QCoro::Task<Result<void, Problem>> save(DiagnosticsSources sources,
                                                                 QString zipPath);

    // "quelmora-diagnostico-<yyyyMMdd-HHmmss>.zip".
    [[nodiscard]] static QString defaultFileName(const QDateTime &now);

    // The archive's entries besides the log files, which write() reads itself.
    [[nodiscard]] static QCoro::Task<QList<Entry>> collect(DiagnosticsSources sources);
    // Writes the entries and the log files (under "registro/") into a new archive at zipPath;
    // blocking. Fails with why, in the operator's words.
    [[nodiscard]] static Result<void, Problem>
    write(const QList<Entry> &entries, const QStringList &logFiles, const QString &zipPath);

    [[nodiscard]] static QByteArray programReport(const DiagnosticsSources &sources);
    [[nodiscard]] static QByteArray preferencesReport(const QString &settingsFile);
    [[nodiscard]] static QCoro::Task<QByteArray> printersReport(PrintingService &printing);
};

} // namespace quelmora
