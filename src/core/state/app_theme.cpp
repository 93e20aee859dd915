#include "state/app_theme.h"

namespace quelmora {

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
{}

} // namespace quelmora
