#pragma once

#include <QString>

namespace quelmora {

// Why a printing step failed: the printing service's own error text, or what went wrong
// before the document reached it.
class PrintFailure
{
public:
    enum class Reason {
        Other,
        // The printing system itself does not answer: not started yet, or stopped.
        ServiceUnreachable,
    };

    explicit PrintFailure(QString description, Reason reason = Reason::Other)
        : m_description(std::move(description))
        , m_reason(reason)
    {}

    // Written to the log after "Connection error: ".
    [[nodiscard]] const QString &description() const { return m_description; }
    [[nodiscard]] Reason reason() const { return m_reason; }

    friend bool operator==(const PrintFailure &, const PrintFailure &) = default;

private:
    QString m_description;
    Reason m_reason = Reason::Other;
};

} // namespace quelmora
