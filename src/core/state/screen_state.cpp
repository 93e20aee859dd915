#include "state/screen_state.h"

namespace quelmora {

void ScreenState::dispose()
{
    m_disposed = true;
    Q_EMIT disposing();
    deleteLater();
}

} // namespace quelmora
