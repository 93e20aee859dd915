#include "state/screen_state.h"

namespace quelmora {

void ScreenState::dispose()
{
    m_disposed = true;
    deleteLater();
}

} // namespace quelmora
