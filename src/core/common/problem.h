#pragma once

#include <QString>

#include <utility>

namespace quelmora {

// What went wrong, in words for the log or the operator: the failure of the operations that
// have no kinds of failure to tell apart (the endpoint settings, the log file, the journal and
// its file, a ticket's download as the journal records it, the autostart entry, the
// diagnostics bundle, the program's window). It names what failed and why, e.g.
// "--ca-file: CA file \"x\" holds no PEM certificate".
class Problem
{
public:
    explicit Problem(QString message)
        : m_message(std::move(message))
    {}

    [[nodiscard]] const QString &message() const { return m_message; }

    // The same problem, prefixed with where it happened ("--ca-file").
    [[nodiscard]] Problem within(const QString &place) const
    {
        return Problem(place + QStringLiteral(": ") + m_message);
    }

    friend bool operator==(const Problem &, const Problem &) = default;

private:
    QString m_message;
};

} // namespace quelmora
