#include "printing/cups_client.h"

#include "logging/log_categories.h"

#include <cups/cups.h>

#include <iterator>
#include <memory>
#include <utility>

namespace quelmora {

namespace {

PrintFailure lastCupsError()
{
    // libcups reports a scheduler it cannot reach as "service unavailable", with the text of
    // the socket's error ("Bad file descriptor", "No such file or directory").
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return PrintFailure(QStringLiteral("the printing system (CUPS) does not answer"),
                            PrintFailure::Reason::ServiceUnreachable);
    return PrintFailure(QString::fromUtf8(cupsLastErrorString()));
}

struct DestinationsDeleter
{
    int count = 0;
    void operator()(cups_dest_t *destinations) const { cupsFreeDests(count, destinations); }
};

struct DestinationInfoDeleter
{
    void operator()(cups_dinfo_t *info) const { cupsFreeDestInfo(info); }
};

struct IppDeleter
{
    void operator()(ipp_t *message) const { ippDelete(message); }
};
using IppMessage = std::unique_ptr<ipp_t, IppDeleter>;

// One destination by url: its queue name and, after a "/", its instance.
using Destination = std::unique_ptr<cups_dest_t, DestinationsDeleter>;

Result<Destination, PrintFailure> namedDestination(const QString &printerUrl)
{
    const qsizetype slash = printerUrl.indexOf(u'/');
    const QByteArray name = printerUrl.left(slash).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : printerUrl.mid(slash + 1).toUtf8();
    cups_dest_t *destination = cupsGetNamedDest(
        CUPS_HTTP_DEFAULT, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
    if (!destination) {
        // cupsGetNamedDest reports an unknown queue without an error text of its own.
        if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE)
            return PrintFailure(QStringLiteral("The printer or class does not exist."));
        return lastCupsError();
    }
    return Destination(destination, DestinationsDeleter{1});
}

double pointsFromHundredthsOfMillimetre(int value)
{
    return value / 100.0 / 25.4 * 72.0;
}

QString printerUrlOf(const cups_dest_t &destination)
{
    QString url = QString::fromUtf8(destination.name);
    if (destination.instance)
        url += u'/' + QString::fromUtf8(destination.instance);
    return url;
}

// A request about one job, named by its id alone, on behalf of the current user.
IppMessage jobRequest(ipp_op_t operation, int jobId)
{
    IppMessage request(ippNewRequest(operation));
    char jobUri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, jobUri, sizeof jobUri, "ipp", nullptr, "localhost",
                     ippPort(), "/jobs/%d", jobId);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// A request about one queue, named by its printer uri.
IppMessage printerRequest(ipp_op_t operation, const QString &printerUrl)
{
    IppMessage request(ippNewRequest(operation));
    const QByteArray queue = printerUrl.left(printerUrl.indexOf(u'/')).toUtf8();
    char printerUri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, printerUri, sizeof printerUri, "ipp", nullptr,
                     "localhost", ippPort(), "/printers/%s", queue.constData());
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri);
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

// The named sizes of media-supported and the ranges of media-size-supported.
MediaSizes mediaSizesOf(cups_dest_t *queue, cups_dinfo_t *info)
{
    MediaSizes sizes;
    if (ipp_attribute_t *media = cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue, info, "media")) {
        for (int i = 0; i < ippGetCount(media); ++i) {
            const char *name = ippGetString(media, i, nullptr);
            // custom_min_ and custom_max_ bound the ranges, which come below.
            const pwg_media_t *size = name ? pwgMediaForPWG(name) : nullptr;
            if (size && size->width > 0 && size->length > 0 &&
                !QByteArray(name).startsWith("custom_m"))
                sizes.named.append(MediaSizes::Named{QByteArray(name), size->width, size->length});
        }
    }
    ipp_attribute_t *dimensions =
        cupsFindDestSupported(CUPS_HTTP_DEFAULT, queue, info, "media-size");
    for (int i = 0; dimensions && i < ippGetCount(dimensions); ++i) {
        ipp_t *size = ippGetCollection(dimensions, i);
        ipp_attribute_t *x = size ? ippFindAttribute(size, "x-dimension", IPP_TAG_ZERO) : nullptr;
        ipp_attribute_t *y = size ? ippFindAttribute(size, "y-dimension", IPP_TAG_ZERO) : nullptr;
        if (!x || !y)
            continue;
        if (ippGetValueTag(x) != IPP_TAG_RANGE && ippGetValueTag(y) != IPP_TAG_RANGE)
            continue;
        // One side may be fixed (a roll's width) and the other a range.
        const auto bounds = [](ipp_attribute_t *side) {
            int upper = 0;
            if (ippGetValueTag(side) == IPP_TAG_RANGE) {
                const int lower = ippGetRange(side, 0, &upper);
                return std::pair(lower, upper);
            }
            return std::pair(ippGetInteger(side, 0), ippGetInteger(side, 0));
        };
        const auto [minWidth, maxWidth] = bounds(x);
        const auto [minLength, maxLength] = bounds(y);
        sizes.ranges.append(MediaSizes::Range{minWidth, maxWidth, minLength, maxLength});
    }
    return sizes;
}

PrinterStatus::State printerStateOf(int ippState)
{
    switch (ippState) {
    case IPP_PSTATE_PROCESSING:
        return PrinterStatus::State::Processing;
    case IPP_PSTATE_STOPPED:
        return PrinterStatus::State::Stopped;
    default:
        return PrinterStatus::State::Idle;
    }
}

PrintJobState jobStateOf(int ippState)
{
    switch (ippState) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
        return PrintJobState::Queued;
    case IPP_JSTATE_PROCESSING:
        return PrintJobState::Processing;
    // Stopped by its queue or by its own errors: the reasons tell which, and a job stopped by
    // its filters' errors stays so even when its queue goes on with the next job.
    case IPP_JSTATE_STOPPED:
        return PrintJobState::Stopped;
    case IPP_JSTATE_COMPLETED:
        return PrintJobState::Completed;
    case IPP_JSTATE_CANCELED:
        return PrintJobState::Cancelled;
    case IPP_JSTATE_ABORTED:
        return PrintJobState::Aborted;
    default:
        return PrintJobState::Unknown;
    }
}

} // namespace

Result<CupsClient::QueueStatus, PrintFailure> CupsClient::printerStatus(const QString &printerUrl)
{
    // The configuration's time comes with the status at no cost: the printing service tells
    // from it whether the printer's settings it keeps are still current.
    static const char *const wanted[] = {"printer-state", "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs",
                                         "printer-config-change-time"};
    IppMessage request = printerRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, printerUrl);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);

    // cupsDoRequest takes the request over.
    const IppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return lastCupsError();

    QueueStatus answer;
    PrinterStatus &status = answer.status;
    if (ipp_attribute_t *state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        status.state = printerStateOf(ippGetInteger(state, 0));
    if (ipp_attribute_t *accepting =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        status.acceptingJobs = ippGetBoolean(accepting, 0) != 0;
    if (ipp_attribute_t *reasons =
            ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const QString reason = QString::fromUtf8(ippGetString(reasons, i, nullptr));
            if (!reason.isEmpty() && reason != u"none")
                status.reasons.append(reason);
        }
    }
    if (ipp_attribute_t *message =
            ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        status.message = QString::fromUtf8(ippGetString(message, 0, nullptr));
    if (ipp_attribute_t *changed =
            ippFindAttribute(response.get(), "printer-config-change-time", IPP_TAG_INTEGER))
        answer.configChangedAt = ippGetInteger(changed, 0);
    return answer;
}

Result<QList<PrinterEntry>, PrintFailure> CupsClient::listPrinters()
{
    cups_dest_t *destinations = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
    const std::unique_ptr<cups_dest_t, DestinationsDeleter> owner(destinations,
                                                                  DestinationsDeleter{count});
    // No queue at all and a failed request look the same but for the last error.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
        cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        return lastCupsError();

    QList<PrinterEntry> printers;
    printers.reserve(count);
    for (int i = 0; i < count; ++i) {
        const cups_dest_t &destination = destinations[i];
        const QString url = printerUrlOf(destination);
        const char *info =
            cupsGetOption("printer-info", destination.num_options, destination.options);
        const QString name = info && *info ? QString::fromUtf8(info) : url;
        printers.append(PrinterEntry{url, name});
    }
    return printers;
}

Result<CupsClient::QueueSettings, PrintFailure> CupsClient::queueSettings(const QString &printerUrl)
{
    auto destination = namedDestination(printerUrl);
    if (!destination.isOk())
        return destination.failure();
    cups_dest_t *queue = destination.value().get();

    QueueSettings settings;
    // The queue's own defaults (and an instance's options), in the order lp applies them.
    settings.options.reserve(queue->num_options);
    for (int i = 0; i < queue->num_options; ++i)
        settings.options.append(
            std::pair<QByteArray, QByteArray>(queue->options[i].name, queue->options[i].value));

    const std::unique_ptr<cups_dinfo_t, DestinationInfoDeleter> info(
        cupsCopyDestInfo(CUPS_HTTP_DEFAULT, queue));
    if (!info)
        return lastCupsError();

    cups_size_t size{};
    // cupsGetDestMediaDefault answers with the locale's paper rather than the queue's, so the
    // queue's default media is looked up by name: the user's own choice first.
    const char *media = cupsGetOption("media", queue->num_options, queue->options);
    if (!media) {
        ipp_attribute_t *mediaDefault =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, queue, info.get(), "media");
        media = mediaDefault ? ippGetString(mediaDefault, 0, nullptr) : nullptr;
    }
    const bool found = media ? cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, queue, info.get(), media,
                                                      CUPS_MEDIA_FLAGS_DEFAULT, &size)
                             : cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, queue, info.get(),
                                                       CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (found && size.width > 0 && size.length > 0)
        settings.defaultPaper =
            PageFormat{QSizeF(pointsFromHundredthsOfMillimetre(size.width),
                              pointsFromHundredthsOfMillimetre(size.length)),
                       QMarginsF(pointsFromHundredthsOfMillimetre(size.left),
                                 pointsFromHundredthsOfMillimetre(size.top),
                                 pointsFromHundredthsOfMillimetre(size.right),
                                 pointsFromHundredthsOfMillimetre(size.bottom))};
    settings.mediaSizes = mediaSizesOf(queue, info.get());
    return settings;
}

Result<int, PrintFailure> CupsClient::createJob(const QString &printerUrl, const QString &jobName,
                                                const JobOptions &options)
{
    // The Create-Job request cupsCreateJob() makes, without the two look-ups of the queue it
    // makes first: the options are the ones the caller already holds.
    cups_option_t *encoded = nullptr;
    int count = 0;
    for (const auto &[name, value] : options)
        count = cupsAddOption(name.constData(), value.constData(), count, &encoded);

    IppMessage request = printerRequest(IPP_OP_CREATE_JOB, printerUrl);
    const QByteArray title = jobName.toUtf8();
    ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 title.constData());
    cupsEncodeOptions2(request.get(), count, encoded, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request.get(), count, encoded, IPP_TAG_JOB);
    cupsEncodeOptions2(request.get(), count, encoded, IPP_TAG_SUBSCRIPTION);
    cupsFreeOptions(count, encoded);

    const QByteArray resource = "/printers/" + printerUrl.left(printerUrl.indexOf(u'/')).toUtf8();
    // cupsDoRequest takes the request over.
    const IppMessage response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), resource.constData()));
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return lastCupsError();
    ipp_attribute_t *jobId = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    if (!jobId || ippGetInteger(jobId, 0) <= 0)
        return PrintFailure(QStringLiteral("The scheduler created no job."));
    return ippGetInteger(jobId, 0);
}

Result<bool, PrintFailure> CupsClient::sendDocument(const QString &printerUrl, int jobId,
                                                    const QString &jobName, const QByteArray &pdf)
{
    qCDebug(lcPrinting, "Sending job %d to %s: %lld bytes", jobId, qUtf8Printable(printerUrl),
            qlonglong(pdf.size()));
    const QByteArray queue = printerUrl.left(printerUrl.indexOf(u'/')).toUtf8();
    const QByteArray title = jobName.toUtf8();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), jobId, title.constData(),
                          CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        const PrintFailure failure = lastCupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        return failure;
    }
    const bool written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(),
                                              size_t(pdf.size())) == HTTP_STATUS_CONTINUE;
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
    if (!written || finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const PrintFailure failure = lastCupsError();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        return failure;
    }
    return true;
}

Result<JobStatus, PrintFailure> CupsClient::jobStatus(int jobId)
{
    static const char *const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    IppMessage request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
    ippAddStrings(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);

    // cupsDoRequest takes the request over.
    const IppMessage response(cupsDoRequest(CUPS_HTTP_DEFAULT, request.release(), "/"));
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return JobStatus{};
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return lastCupsError();

    JobStatus status;
    if (ipp_attribute_t *state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM))
        status.state = jobStateOf(ippGetInteger(state, 0));
    if (ipp_attribute_t *reasons =
            ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const QString reason = QString::fromUtf8(ippGetString(reasons, i, nullptr));
            if (!reason.isEmpty() && reason != u"none")
                status.reasons.append(reason);
        }
    }
    if (ipp_attribute_t *message =
            ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT))
        status.message = QString::fromUtf8(ippGetString(message, 0, nullptr));
    return status;
}

Result<bool, PrintFailure> CupsClient::cancelJob(int jobId)
{
    const IppMessage response(
        cupsDoRequest(CUPS_HTTP_DEFAULT, jobRequest(IPP_OP_CANCEL_JOB, jobId).release(), "/jobs/"));
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return lastCupsError();
    return true;
}

} // namespace quelmora
