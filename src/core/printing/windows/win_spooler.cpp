#include "printing/windows/win_spooler.h"

#include <QtGlobal>

#include <windows.h>
#include <winspool.h>

#include <lmcons.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

PrintFailure systemFailure(const QString &what, DWORD error)
{
    return PrintFailure(what + u": "_s + qt_error_string(int(error)));
}

QString fromWide(const wchar_t *text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// The spooler's two-call pattern: ask for the size, then fill a buffer of that size. The size
// may grow in between (a job added), so the call is tried again a few times.
template<typename Call>
std::optional<std::vector<BYTE>> filledBuffer(Call call)
{
    DWORD needed = 0;
    std::vector<BYTE> buffer;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (call(buffer.empty() ? nullptr : buffer.data(), DWORD(buffer.size()), &needed))
            return buffer;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
        buffer.assign(needed, 0);
    }
    return std::nullopt;
}

// A printer opened for use (print, read its queue, delete the user's own jobs), closed when it
// goes out of scope.
class PrinterHandle
{
public:
    explicit PrinterHandle(const QString &printer)
        : m_name(printer.toStdWString())
    {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(m_name.data(), &m_handle, &defaults)) {
            m_error = GetLastError();
            m_handle = nullptr;
        }
    }
    ~PrinterHandle()
    {
        if (m_handle)
            ClosePrinter(m_handle);
    }
    PrinterHandle(const PrinterHandle &) = delete;
    PrinterHandle &operator=(const PrinterHandle &) = delete;

    [[nodiscard]] bool isOpen() const { return m_handle != nullptr; }
    [[nodiscard]] HANDLE get() const { return m_handle; }
    [[nodiscard]] wchar_t *name() { return m_name.data(); }
    [[nodiscard]] PrintFailure openFailure() const
    {
        return systemFailure(
            u"the printer %1 cannot be opened"_s.arg(QString::fromStdWString(m_name)), m_error);
    }

private:
    std::wstring m_name;
    HANDLE m_handle = nullptr;
    DWORD m_error = 0;
};

QString currentUserName()
{
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QString();
}

// The user's default settings of the printer, as its driver fills them.
std::optional<std::vector<BYTE>> userDefaults(PrinterHandle &printer)
{
    const LONG size =
        DocumentPropertiesW(nullptr, printer.get(), printer.name(), nullptr, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::vector<BYTE> buffer(size_t(size), 0);
    auto *devmode = reinterpret_cast<DEVMODEW *>(buffer.data());
    if (DocumentPropertiesW(nullptr, printer.get(), printer.name(), devmode, nullptr,
                            DM_OUT_BUFFER) != IDOK)
        return std::nullopt;
    return buffer;
}

// The paper's size in tenths of a millimetre: a size the driver lists by number, looked up in
// its list of papers, or a size of the user's own.
std::optional<QSizeF> paperSizeOf(const wchar_t *printer, const wchar_t *port,
                                  const DEVMODEW &devmode)
{
    if ((devmode.dmFields & DM_PAPERSIZE) && devmode.dmPaperSize != 0 &&
        devmode.dmPaperSize != DMPAPER_USER) {
        const int count = DeviceCapabilitiesW(printer, port, DC_PAPERS, nullptr, nullptr);
        if (count > 0) {
            std::vector<WORD> papers(static_cast<size_t>(count));
            std::vector<POINT> sizes(static_cast<size_t>(count));
            DeviceCapabilitiesW(printer, port, DC_PAPERS, reinterpret_cast<LPWSTR>(papers.data()),
                                nullptr);
            DeviceCapabilitiesW(printer, port, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(sizes.data()),
                                nullptr);
            const auto found = std::find(papers.cbegin(), papers.cend(), devmode.dmPaperSize);
            if (found != papers.cend()) {
                const POINT size = sizes[size_t(found - papers.cbegin())];
                return QSizeF(size.x, size.y);
            }
        }
    }
    if ((devmode.dmFields & DM_PAPERWIDTH) && (devmode.dmFields & DM_PAPERLENGTH) &&
        devmode.dmPaperWidth > 0 && devmode.dmPaperLength > 0)
        return QSizeF(devmode.dmPaperWidth, devmode.dmPaperLength);
    return std::nullopt;
}

// The unprintable edges of the paper as the driver reports them for these settings, in points.
QMarginsF hardwareMargins(const wchar_t *printer, const DEVMODEW &devmode)
{
    HDC info = CreateICW(L"WINSPOOL", printer, nullptr, &devmode);
    if (!info)
        return {};
    const double dpiX = GetDeviceCaps(info, LOGPIXELSX);
    const double dpiY = GetDeviceCaps(info, LOGPIXELSY);
    const double offsetX = GetDeviceCaps(info, PHYSICALOFFSETX);
    const double offsetY = GetDeviceCaps(info, PHYSICALOFFSETY);
    const double physicalWidth = GetDeviceCaps(info, PHYSICALWIDTH);
    const double physicalHeight = GetDeviceCaps(info, PHYSICALHEIGHT);
    const double printableWidth = GetDeviceCaps(info, HORZRES);
    const double printableHeight = GetDeviceCaps(info, VERTRES);
    DeleteDC(info);
    if (dpiX <= 0 || dpiY <= 0)
        return {};
    return QMarginsF(offsetX / dpiX * 72.0, offsetY / dpiY * 72.0,
                     (physicalWidth - offsetX - printableWidth) / dpiX * 72.0,
                     (physicalHeight - offsetY - printableHeight) / dpiY * 72.0);
}

} // namespace

Result<QList<PrinterEntry>, PrintFailure> WinSpooler::listPrinters()
{
    // Level 4 is read from the registry: quick, and it never waits on a print server.
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD returned = 0;
    const auto buffer = filledBuffer([&](BYTE *data, DWORD size, DWORD *needed) {
        return EnumPrintersW(flags, nullptr, 4, data, size, needed, &returned);
    });
    if (!buffer)
        return systemFailure(u"the printers cannot be listed"_s, GetLastError());
    QList<PrinterEntry> printers;
    const auto *infos = reinterpret_cast<const PRINTER_INFO_4W *>(buffer->data());
    for (DWORD i = 0; !buffer->empty() && i < returned; ++i) {
        // Windows shows printers by their printer names; there is no other name to show.
        const QString name = fromWide(infos[i].pPrinterName);
        printers.append(PrinterEntry{name, name});
    }
    return printers;
}

Result<WinSpooler::PrinterBits, PrintFailure> WinSpooler::printerBits(const QString &printer)
{
    PrinterHandle handle(printer);
    if (!handle.isOpen())
        return handle.openFailure();
    const auto buffer = filledBuffer([&](BYTE *data, DWORD size, DWORD *needed) {
        return GetPrinterW(handle.get(), 2, data, size, needed);
    });
    if (!buffer || buffer->empty())
        return systemFailure(u"the state of the printer %1 cannot be read"_s.arg(printer),
                             GetLastError());
    const auto *info = reinterpret_cast<const PRINTER_INFO_2W *>(buffer->data());
    return PrinterBits{quint32(info->Status), quint32(info->Attributes)};
}

Result<std::optional<PageFormat>, PrintFailure> WinSpooler::defaultPaper(const QString &printer)
{
    PrinterHandle handle(printer);
    if (!handle.isOpen())
        return handle.openFailure();
    const auto info = filledBuffer([&](BYTE *data, DWORD size, DWORD *needed) {
        return GetPrinterW(handle.get(), 2, data, size, needed);
    });
    const auto defaults = userDefaults(handle);
    if (!info || info->empty() || !defaults)
        return systemFailure(u"the paper of the printer %1 cannot be read"_s.arg(printer),
                             GetLastError());
    const auto *printerInfo = reinterpret_cast<const PRINTER_INFO_2W *>(info->data());
    const auto &devmode = *reinterpret_cast<const DEVMODEW *>(defaults->data());
    const auto tenthsOfMillimetre = paperSizeOf(handle.name(), printerInfo->pPortName, devmode);
    if (!tenthsOfMillimetre)
        return std::optional<PageFormat>();
    const double pointsPerTenth = 72.0 / 254.0;
    return std::optional<PageFormat>(
        PageFormat{*tenthsOfMillimetre * pointsPerTenth, hardwareMargins(handle.name(), devmode)});
}

Result<QList<int>, PrintFailure> WinSpooler::jobsOf(const QString &printer,
                                                    const QString &documentName)
{
    PrinterHandle handle(printer);
    if (!handle.isOpen())
        return handle.openFailure();
    DWORD returned = 0;
    const auto buffer = filledBuffer([&](BYTE *data, DWORD size, DWORD *needed) {
        return EnumJobsW(handle.get(), 0, 0xFFFF, 1, data, size, needed, &returned);
    });
    if (!buffer)
        return systemFailure(u"the queue of the printer %1 cannot be read"_s.arg(printer),
                             GetLastError());
    const QString user = currentUserName();
    QList<int> ids;
    const auto *jobs = reinterpret_cast<const JOB_INFO_1W *>(buffer->data());
    for (DWORD i = 0; !buffer->empty() && i < returned; ++i) {
        if (fromWide(jobs[i].pDocument) == documentName &&
            fromWide(jobs[i].pUserName).compare(user, Qt::CaseInsensitive) == 0)
            ids.append(int(jobs[i].JobId));
    }
    return ids;
}

Result<std::optional<quint32>, PrintFailure> WinSpooler::jobStatus(const QString &printer,
                                                                   int jobId)
{
    PrinterHandle handle(printer);
    if (!handle.isOpen())
        return handle.openFailure();
    const auto buffer = filledBuffer([&](BYTE *data, DWORD size, DWORD *needed) {
        return GetJobW(handle.get(), DWORD(jobId), 1, data, size, needed);
    });
    if (!buffer) {
        const DWORD error = GetLastError();
        // The spooler's answer for a job it does not list (any more).
        if (error == ERROR_INVALID_PARAMETER)
            return std::optional<quint32>();
        return systemFailure(u"job %1 of the printer %2 cannot be read"_s.arg(jobId).arg(printer),
                             error);
    }
    if (buffer->empty())
        return std::optional<quint32>();
    return std::optional<quint32>(reinterpret_cast<const JOB_INFO_1W *>(buffer->data())->Status);
}

Result<std::optional<QString>, PrintFailure> WinSpooler::printerOfJob(int jobId)
{
    const auto printers = listPrinters();
    if (!printers.isOk())
        return printers.failure();
    for (const PrinterEntry &printer : printers.value()) {
        const auto status = jobStatus(printer.url, jobId);
        if (status.isOk() && status.value())
            return std::optional<QString>(printer.url);
    }
    return std::optional<QString>();
}

Result<bool, PrintFailure> WinSpooler::cancelJob(const QString &printer, int jobId)
{
    PrinterHandle handle(printer);
    if (!handle.isOpen())
        return handle.openFailure();
    if (!SetJobW(handle.get(), DWORD(jobId), 0, nullptr, JOB_CONTROL_DELETE))
        return systemFailure(
            u"job %1 of the printer %2 cannot be cancelled"_s.arg(jobId).arg(printer),
            GetLastError());
    return true;
}

} // namespace quelmora
