#include "state/my_app_state.h"

namespace quelmora {

MyAppState::MyAppState(QObject *parent)
    : QObject(parent)
{}

QString MyAppState::userEmail() const
{
    return m_user ? m_user->email : QString();
}

void MyAppState::setUser(User user)
{
    m_user = std::move(user);
    Q_EMIT changed();
}

} // namespace quelmora
