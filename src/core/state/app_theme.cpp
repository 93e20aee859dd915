#include "state/app_theme.h"

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
{}
