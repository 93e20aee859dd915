#pragma once

#include "models/display.h"
#include "models/printing_row.h"
#include "models/user.h"
#include "net/endpoint_settings.h"
#include "net/http_answer.h"
#include "net/result.h"
#include "net/update_manifest.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

namespace quelmora {

class HttpClient;

// The five requests the program makes, and the readers that turn their 200 answers into
// records. The requests yield the answer whatever its status; callers branch on it. An answer
// whose body is larger than its request's limit is a format failure. Ticket downloads go to the
// network before anything else that waits, polls after everything else.
class BackendApi
{
public:
    // Sign-in, displays, printings and the manifest: a few records each.
    static constexpr qint64 jsonAnswerLimit = 8 * 1024 * 1024;
    // A ticket is a PDF of one order.
    static constexpr qint64 ticketAnswerLimit = 64 * 1024 * 1024;

    BackendApi(HttpClient &client, EndpointSettings settings);

    [[nodiscard]] const EndpointSettings &settings() const { return m_settings; }

    // Where each request goes on the given endpoints. The requests below are sent there, and
    // tests build the paths they serve from these, so that the two cannot drift apart.
    // {apiBase}/users/authenticate
    [[nodiscard]] static QUrl signInUrl(const EndpointSettings &endpoints);
    // {apiBase}/displays/{shopId}/get_by_shop
    [[nodiscard]] static QUrl displaysUrl(const EndpointSettings &endpoints, qint64 shopId);
    // {apiBase}/displays/{displayId}/manage_printing
    [[nodiscard]] static QUrl printingsUrl(const EndpointSettings &endpoints, qint64 displayId);
    // {adminBase}/printings/{printingId}/print.pdf
    [[nodiscard]] static QUrl ticketUrl(const EndpointSettings &endpoints, qint64 printingId);
    // The update manifest URL as it is.
    [[nodiscard]] static QUrl manifestUrl(const EndpointSettings &endpoints);

    // POST {apiBase}/users/authenticate with the credentials as a JSON object.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> authenticate(const QString &email,
                                                               const QString &password) const;
    // GET {apiBase}/displays/{shopId}/get_by_shop
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> displaysOfShop(qint64 shopId) const;
    // GET {apiBase}/displays/{displayId}/manage_printing
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> printingsOfDisplay(qint64 displayId) const;
    // GET {adminBase}/printings/{printingId}/print.pdf; the body is the PDF, never read as text.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> ticketPdf(qint64 printingId) const;
    // GET of the update manifest URL.
    [[nodiscard]] QCoro::Task<Result<HttpAnswer>> updateManifest() const;

    // {"email":...,"password":...} without whitespace, non-ASCII characters unescaped.
    [[nodiscard]] static QString signInBody(const QString &email, const QString &password);

    // Readers of 200 answers: text in the answer's charset, then JSON, then records. The
    // failure is a format failure or a record mismatch; a list fails as a whole.
    [[nodiscard]] static Result<User> decodeUser(const HttpAnswer &answer);
    [[nodiscard]] static Result<QList<Display>> decodeDisplays(const HttpAnswer &answer);
    [[nodiscard]] static Result<QList<PrintingRow>> decodePrintings(const HttpAnswer &answer);
    [[nodiscard]] static Result<UpdateManifest> decodeManifest(const HttpAnswer &answer);

private:
    HttpClient &m_client;
    EndpointSettings m_settings;
};

} // namespace quelmora
