#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <curl/curl.h>

#include <optional>

// The floors of a ticket's two steps: what libcurl and libcups take for them when called
// directly, with no thread, queue, event loop or journal around them. A benchmark sets the
// program's steps against these, on the same server and queue in the same run.
namespace BareFloors {

// A bare libcurl GET as the program makes it (a connection of its own for each request, HTTP/1.1,
// the peer and its name verified against one CA file, the key exchange groups given), blocking on
// the calling thread. The
// handle is kept between requests, and with it libcurl's parsed CA file; a share handle of its
// own keeps the TLS session of each connection and offers it to the next.
class Get
{
public:
    Get(const QString &url, const QString &caFile, const char *keyExchangeGroups);
    ~Get();
    Get(const Get &) = delete;
    Get &operator=(const Get &) = delete;

    // One request; the failure's description when it did not end with status 200.
    [[nodiscard]] std::optional<QString> run();
    [[nodiscard]] qsizetype bodySize() const { return m_body.size(); }

private:
    static size_t onBody(char *data, size_t size, size_t count, void *get);

    CURL *m_easy;
    CURLSH *m_share;
    QByteArray m_body;
};

// The system's CA bundle (libcurl's own default) followed by the CAs of extraCaFile, written to
// file: the CAs the program trusts when extraCaFile is its extra CA file. False when either file
// cannot be read or the bundle cannot be written.
[[nodiscard]] bool writeTrustBundle(const QString &extraCaFile, QIODevice &bundle);

// A bare libcups print of the PDF on the queue: cupsCreateJob, cupsStartDocument, the bytes
// written, cupsFinishDocument, on the calling thread. The job's id, or the failure's description.
struct Printed
{
    int jobId = 0;
    QString failure;
};
[[nodiscard]] Printed print(const QString &queue, const QByteArray &pdf);

} // namespace BareFloors
