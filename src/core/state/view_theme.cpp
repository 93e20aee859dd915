#include "state/view_theme.h"

namespace quelmora {

ViewTheme::ViewTheme(QObject *parent)
    : QObject(parent)
{}

} // namespace quelmora
