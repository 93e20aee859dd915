#pragma once

#include <QString>

#include <exception>

namespace quelmora {

// Thrown by the record factories when parsed JSON does not have the shape a record needs.
class RecordMismatch : public std::exception
{
public:
    explicit RecordMismatch(QString description);

    [[nodiscard]] const QString &description() const noexcept { return m_description; }
    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

    // The same mismatch, prefixed with where it happened ("shops[2]").
    [[nodiscard]] RecordMismatch within(const QString &location) const;

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace quelmora
