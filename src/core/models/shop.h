#pragma once

#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace quelmora {

// One shop of the signed-in user, as the sign-in answer lists it.
struct Shop
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)

public:
    qint64 id = 0;
    QString name;

    // Builds a shop from one JSON object; throws RecordMismatch when it does not match.
    [[nodiscard]] static Shop fromJson(const nlohmann::json &object);

    friend bool operator==(const Shop &, const Shop &) = default;
};

} // namespace quelmora
