#include "show_window.h"

#include <QWindow>

namespace quelmora {

void showAndRaise(QWindow &window)
{
    if (window.windowStates() & Qt::WindowMinimized)
        window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace quelmora
