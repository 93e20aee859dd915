#pragma once

#include "models/user.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelmora {

// The app-wide sign-in state. One instance lives for the whole run; screens that
// show the user rebuild when it notifies.
class MyAppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the application root")
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)

public:
    explicit MyAppState(QObject *parent = nullptr);

    [[nodiscard]] const std::optional<User> &user() const { return m_user; }
    [[nodiscard]] bool hasUser() const { return m_user.has_value(); }
    [[nodiscard]] QString userEmail() const;

    // Stores the signed-in user, then notifies every listener once.
    void setUser(User user);

Q_SIGNALS:
    void changed();

private:
    std::optional<User> m_user;
};

} // namespace quelmora
