#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <utility>

// What the test server answers to one request, and how it delivers it.
struct ScriptedResponse
{
    int status = 200;
    // Sent as given, in order; Content-Length is added unless present.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Wait before writing anything.
    std::chrono::milliseconds delay{0};
    // Never write anything; the connection stays open until the client or the server goes.
    bool neverAnswer = false;
    // Write nothing until the test calls TestHttpsServer::releaseHeld(), then answer as usual.
    bool holdUntilReleased = false;
    // Write the body in this many pieces, bodyInterval apart (the headers go first).
    int bodyPieces = 1;
    std::chrono::milliseconds bodyInterval{0};
    // Send the body in the chunked transfer coding, so that its length is never declared.
    bool chunked = false;
    // Send the body (not empty) over and over, chunked, for as long as the client reads: the
    // answer never ends.
    bool endlessBody = false;

    // A body with its Content-Type.
    [[nodiscard]] static ScriptedResponse withBody(QByteArray body, QByteArray contentType,
                                                   int status = 200);
    // A JSON body served as "application/json" (no charset).
    [[nodiscard]] static ScriptedResponse json(QByteArray body, int status = 200);
    [[nodiscard]] static ScriptedResponse redirect(const QUrl &location, int status = 302);
};
