#include "show_window.h"

#include <QWindow>

namespace quelmora {

void showAndRaise(QWindow &window)
{
    window.show();
    window.raise();
    window.requestActivate();
}

} // namespace quelmora
