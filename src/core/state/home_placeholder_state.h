#pragma once

#include "state/screen_context.h"
#include "state/screen_state.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

class TestHomePlaceholderState;

namespace quelmora {

// PLACEHOLDER for the home screen until it is built: it shows who signed in and offers logout,
// which behaves as the home screen's logout does.
class HomePlaceholderState : public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application root")
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)

public:
    explicit HomePlaceholderState(ScreenContext context, QObject *parent = nullptr);

    [[nodiscard]] QString userEmail() const;

    // Forgets the remembered credentials, then returns to a new login screen.
    Q_INVOKABLE void logout();

Q_SIGNALS:
    void userEmailChanged();

private:
    friend class ::TestHomePlaceholderState;

    QCoro::Task<> _logout();

    ScreenContext m_context;
};

} // namespace quelmora
