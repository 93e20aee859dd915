#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace quelmora {

// One display (order station) of a shop; each gets its own tab and poller.
struct Display
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    qint64 id = 0;
    QString name;

    // Builds a display from one JSON object; throws RecordMismatch when it does not match.
    [[nodiscard]] static Display fromJson(const nlohmann::json &object);

    friend bool operator==(const Display &, const Display &) = default;
};

} // namespace quelmora
