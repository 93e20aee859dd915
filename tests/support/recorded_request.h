#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

// One request as the test server received it, byte for byte.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;
    int connection = 0; // 1 for the server's first connection, 2 for the next, ...

    // The value of the first header of that name (compared case-insensitively), if any.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
    // How many headers of that name were sent.
    [[nodiscard]] int headerCount(QByteArrayView name) const;
    // The target without its query.
    [[nodiscard]] QByteArray path() const;
};
