#pragma once

#include <QString>

namespace quelmora {

// Why a printing step failed: the printing service's own error text, or what went wrong
// before the document reached it.
class PrintFailure
{
public:
    explicit PrintFailure(QString description)
        : m_description(std::move(description))
    {}

    // Written to the log after "Connection error: ".
    [[nodiscard]] const QString &description() const { return m_description; }

    friend bool operator==(const PrintFailure &, const PrintFailure &) = default;

private:
    QString m_description;
};

} // namespace quelmora
