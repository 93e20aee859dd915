#pragma once

class QWindow;

namespace quelmora {

// Brings the program's window back in front of the operator: shown (also from the tray),
// raised above other windows and given the keyboard focus.
void showAndRaise(QWindow &window);

} // namespace quelmora
