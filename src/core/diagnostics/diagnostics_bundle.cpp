#include "diagnostics_bundle.h"

#include "diagnostics/journal_csv.h"
#include "diagnostics/secret_names.h"
#include "tickets/ticket_pipeline.h"
#include "logging/file_log_output.h"
#include "printing/printing_service.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// A URL without user information, query or fragment, where a credential could ride along.
QString bareUrl(const QString &url)
{
    if (url.isEmpty())
        return u"(ninguna)"_s;
    return QUrl(url).toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString stateText(PrinterStatus::State state)
{
    switch (state) {
    case PrinterStatus::State::Idle:
        return u"idle"_s;
    case PrinterStatus::State::Processing:
        return u"processing"_s;
    case PrinterStatus::State::Stopped:
        return u"stopped"_s;
    }
    return u"?"_s;
}

QString paperText(const PageFormat &paper)
{
    return u"%1 × %2 pt, márgenes %3/%4/%5/%6 pt (izq./sup./der./inf.)"_s.arg(paper.size.width())
        .arg(paper.size.height())
        .arg(paper.margins.left())
        .arg(paper.margins.top())
        .arg(paper.margins.right())
        .arg(paper.margins.bottom());
}

// Copies the file into the open archive entry in pieces, so that a large log is never read
// whole.
using Written = Result<void, Problem>;

Problem archiveWriteProblem(const QuaZipFile &entry)
{
    return Problem(u"no se pudo escribir en el archivo (%1)"_s.arg(entry.getZipError()));
}

Written copyInto(QuaZipFile &entry, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem(u"no se pudo leer %1: %2"_s.arg(path, file.errorString()));
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            return Problem(u"no se pudo leer %1: %2"_s.arg(path, file.errorString()));
        if (entry.write(piece) != piece.size())
            return archiveWriteProblem(entry);
    }
    return {};
}

Written writeEntry(QuaZip &zip, const QString &name,
                   const std::function<Written(QuaZipFile &)> &fill)
{
    QuaZipFile entry(&zip);
    if (!entry.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        return Problem(u"no se pudo añadir %1 (%2)"_s.arg(name).arg(entry.getZipError()));
    Written filled = fill(entry);
    entry.close();
    if (filled && entry.getZipError() != 0)
        return Problem(u"no se pudo completar %1 (%2)"_s.arg(name).arg(entry.getZipError()));
    return filled;
}

Written writeAll(QuaZip &zip, const QList<DiagnosticsBundle::Entry> &entries,
                 const QStringList &logFiles)
{
    for (const DiagnosticsBundle::Entry &item : entries) {
        Written written = writeEntry(zip, item.name, [&item](QuaZipFile &entry) -> Written {
            if (entry.write(item.data) != item.data.size())
                return archiveWriteProblem(entry);
            return {};
        });
        if (!written)
            return written;
    }
    for (const QString &log : logFiles) {
        const QString name = u"registro/"_s + QFileInfo(log).fileName();
        Written written =
            writeEntry(zip, name, [&log](QuaZipFile &entry) { return copyInto(entry, log); });
        if (!written)
            return written;
    }
    return {};
}

} // namespace

QString DiagnosticsBundle::defaultFileName(const QDateTime &now)
{
    return u"quelmora-diagnostico-"_s + now.toString(u"yyyyMMdd-HHmmss"_s) + u".zip"_s;
}

QCoro::Task<Result<void, Problem>> DiagnosticsBundle::save(DiagnosticsSources sources,
                                                           QString zipPath)
{
    const QStringList logFiles = FileLogOutput::existingFiles(sources.logFile);
    auto collecting = collect(sources);
    const QList<Entry> entries = co_await std::move(collecting);
    auto writing = QtConcurrent::run(&DiagnosticsBundle::write, entries, logFiles, zipPath);
    Result<void, Problem> written = co_await std::move(writing);
    co_return written;
}

QCoro::Task<QList<DiagnosticsBundle::Entry>> DiagnosticsBundle::collect(DiagnosticsSources sources)
{
    QList<Entry> entries;
    entries.append({u"programa.txt"_s, programReport(sources)});
    entries.append({u"preferencias.txt"_s, preferencesReport(sources.settingsFile)});
    // Each wait stands alone: g++ 12 mishandles temporaries built around a co_await.
    auto printers = printersReport(sources.printing);
    const QByteArray printersText = co_await std::move(printers);
    entries.append({u"impresoras.txt"_s, printersText});
    auto reading = sources.pipeline.records();
    const QList<PrintRecord> records = co_await std::move(reading);
    const QDateTime since = sources.now.addDays(-journalDays);
    entries.append({u"historial-%1-dias.csv"_s.arg(journalDays), journalCsv(records, since)});
    co_return entries;
}

Result<void, Problem> DiagnosticsBundle::write(const QList<Entry> &entries,
                                               const QStringList &logFiles, const QString &zipPath)
{
    // Written beside the target and moved over it once complete.
    const QString partial = zipPath + u".part"_s;
    Written written;
    {
        QuaZip zip(partial);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate))
            return Problem(u"no se pudo crear %1 (%2)"_s.arg(zipPath).arg(zip.getZipError()));
        written = writeAll(zip, entries, logFiles);
        zip.close();
        if (written && zip.getZipError() != 0)
            written = Problem(u"no se pudo cerrar %1 (%2)"_s.arg(zipPath).arg(zip.getZipError()));
    }
    if (written && QFileInfo::exists(zipPath) && !QFile::remove(zipPath))
        written = Problem(u"no se pudo reemplazar %1"_s.arg(zipPath));
    if (written && !QFile::rename(partial, zipPath))
        written = Problem(u"no se pudo guardar %1"_s.arg(zipPath));
    if (!written)
        QFile::remove(partial);
    return written;
}

QByteArray DiagnosticsBundle::programReport(const DiagnosticsSources &sources)
{
    const EndpointSettings &endpoints = sources.endpoints;
    QString text;
    text += u"Programa: quelmora-print-server %1\n"_s.arg(sources.version);
    text += u"Qt: %1\n"_s.arg(QString::fromLatin1(qVersion()));
    text += u"Sistema: %1 (%2)\n"_s.arg(QSysInfo::prettyProductName(),
                                        QSysInfo::currentCpuArchitecture());
    text += u"Diagnóstico creado: %1\n"_s.arg(sources.now.toUTC().toString(Qt::ISODate));
    text += u"API: %1\n"_s.arg(bareUrl(endpoints.apiBase));
    text += u"Administración: %1\n"_s.arg(bareUrl(endpoints.adminBase));
    text += u"Actualizaciones: %1\n"_s.arg(bareUrl(endpoints.updateManifestUrl));
    text +=
        u"CA adicional: %1\n"_s.arg(endpoints.caFile.isEmpty() ? u"(ninguna)"_s : endpoints.caFile);
    return text.toUtf8();
}

QByteArray DiagnosticsBundle::preferencesReport(const QString &settingsFile)
{
    QString text = u"Preferencias (%1)\n"_s.arg(settingsFile);
    const QSettings settings(settingsFile, QSettings::NativeFormat);
    for (const QString &key : settings.allKeys()) {
        if (namesASecret(key)) {
            text += u"%1: (omitido)\n"_s.arg(key);
            continue;
        }
        const QVariant value = settings.value(key);
        const QString shown = value.canConvert<QString>()
                                  ? value.toString()
                                  : u"(%1)"_s.arg(QString::fromLatin1(value.typeName()));
        // One line per setting, whatever the value holds.
        text += u"%1 = %2\n"_s.arg(key, QString(shown).replace(u'\n', u"\\n"_s));
    }
    return text.toUtf8();
}

QCoro::Task<QByteArray> DiagnosticsBundle::printersReport(PrintingService &printing)
{
    auto listing = printing.listPrinters();
    const auto printers = co_await std::move(listing);
    if (!printers)
        co_return (u"No se pudo listar las impresoras: "_s + printers.failure().description() +
                   u'\n')
            .toUtf8();
    QString text = u"Impresoras: %1\n"_s.arg(printers->size());
    for (const PrinterEntry &printer : *printers) {
        text += u"\n%1\n  cola: %2\n"_s.arg(printer.name, printer.url);
        auto asking = printing.printerStatus(printer.url);
        const auto status = co_await std::move(asking);
        if (status) {
            text += u"  estado: %1, %2\n"_s.arg(stateText(status->state),
                                                status->acceptingJobs ? u"acepta trabajos"_s
                                                                      : u"no acepta trabajos"_s);
            if (!status->reasons.isEmpty())
                text += u"  motivos: %1\n"_s.arg(status->reasons.join(u", "_s));
            if (!status->message.isEmpty())
                text += u"  mensaje: %1\n"_s.arg(status->message);
        } else {
            text += u"  estado: desconocido (%1)\n"_s.arg(status.failure().description());
        }
        auto paperAsking = printing.defaultPaper(printer.url);
        const auto paper = co_await std::move(paperAsking);
        if (!paper)
            text += u"  papel por defecto: desconocido (%1)\n"_s.arg(paper.failure().description());
        else if (!paper->has_value())
            text += u"  papel por defecto: (ninguno)\n"_s;
        else
            text += u"  papel por defecto: %1\n"_s.arg(paperText(**paper));
    }
    co_return text.toUtf8();
}

} // namespace quelmora
