#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace quelmora {

// One printing of a display, read from a row of the printings answer.
struct PrintingRow
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString dateTime MEMBER dateTime CONSTANT)
    Q_PROPERTY(QString order MEMBER order CONSTANT)
    Q_PROPERTY(QString amount MEMBER amount CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)

public:
    qint64 id = 0;
    QString dateTime;
    QString order;
    QString amount;
    QString status;

    // Builds a printing from one row array read by position (0 date and time, 1 order,
    // 2 amount, 3 required but unused, 4 status, 5 id; later positions ignored); throws
    // RecordMismatch when it does not match.
    [[nodiscard]] static PrintingRow fromJson(const nlohmann::json &row);

    friend bool operator==(const PrintingRow &, const PrintingRow &) = default;
};

} // namespace quelmora
