#pragma once

#include "net/http_answer.h"
#include "net/result.h"
#include "net/transfer_request.h"

#include <curl/curl.h>

#include <optional>

namespace quelmora {

// One request as a libcurl handle: redirects followed up to the client's limit and never from
// https to http, a connection of its own with the TLS session of its trust offered, no cookies,
// verified peers, the answer's body decoded and bounded by the caller's limit as it arrives.
// Lives on the transfer thread.
class CurlTransfer
{
public:
    static constexpr long maximumRedirects = 5;
    // The groups a TLS key exchange may use, the first preferred.
    static constexpr const char *keyExchangeGroups = "X25519:P-256:X448:P-521:P-384";

    explicit CurlTransfer(TransferRequest request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // Why a request cannot go out at all, if it cannot.
    [[nodiscard]] static std::optional<RequestFailure> refusal(const QUrl &url);

    [[nodiscard]] CURL *handle() const { return m_easy; }
    // What came of the transfer, once libcurl says it is done with this code.
    [[nodiscard]] Result<HttpAnswer> outcome(CURLcode code);

private:
    void configure();
    void setHeaders();
    void setProxy();
    void readHeaderLine(QByteArrayView line);
    // false when the body would pass its limit.
    bool readBody(QByteArrayView bytes);
    [[nodiscard]] RequestFailure failure(CURLcode code) const;
    [[nodiscard]] RequestFailure redirectFailure() const;

    static size_t onHeader(char *data, size_t size, size_t count, void *transfer);
    static size_t onBody(char *data, size_t size, size_t count, void *transfer);

    const TransferRequest m_request;
    CURL *m_easy;
    curl_slist *m_headers = nullptr;
    HttpAnswer m_answer;
    bool m_overLimit = false;
    char m_error[CURL_ERROR_SIZE] = {};
};

} // namespace quelmora
