#pragma once

#include <QString>
#include <QtGlobal>

namespace quelmora {

// Why a request ended without a usable answer. A status other than 200 is not a failure: it is
// an answer, and each caller branches on it.
class RequestFailure
{
public:
    enum class Kind {
        TimeOut,           // the complete answer did not arrive within the time limit
        ConnectionFailure, // resolve, connect, TLS, a broken exchange or too many redirects
        FormatFailure,     // the Content-Type, the charset decoding or the JSON is unreadable
        RecordMismatch,    // the JSON does not have the shape a record needs
        Replaced,          // a poll still waiting was asked for again; the newer asker has it
    };

    RequestFailure(Kind kind, QString description);

    [[nodiscard]] static RequestFailure timeOut(QString description);
    [[nodiscard]] static RequestFailure connectionFailure(QString description);
    [[nodiscard]] static RequestFailure formatFailure(QString description);
    [[nodiscard]] static RequestFailure recordMismatch(QString description);
    [[nodiscard]] static RequestFailure replaced();
    // An answer whose body would pass the caller's limit of that many bytes.
    [[nodiscard]] static RequestFailure bodyOverLimit(qint64 limit);

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Short text naming what failed, written to the log after "Connection error: ".
    [[nodiscard]] const QString &description() const { return m_description; }

    friend bool operator==(const RequestFailure &, const RequestFailure &) = default;

private:
    Kind m_kind;
    QString m_description;
};

} // namespace quelmora
