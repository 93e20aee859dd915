#pragma once

#include "models/shop.h"

#include <QList>
#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace quelmora {

// The signed-in account: its e-mail and its shops in the order the backend lists them.
struct User
{
    Q_GADGET
    Q_PROPERTY(QString email MEMBER email CONSTANT)
    Q_PROPERTY(QList<Shop> shops MEMBER shops CONSTANT)

public:
    QString email;
    QList<Shop> shops;

    // Builds a user from the sign-in answer's object; throws RecordMismatch when it does not
    // match. The answer's "id" is required but not kept.
    [[nodiscard]] static User fromJson(const nlohmann::json &object);

    friend bool operator==(const User &, const User &) = default;
};

} // namespace quelmora
