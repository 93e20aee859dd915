#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// Hands an address to the platform to show, for instance in the default web browser. The
// outcome is not reported: callers go on the same whether it opened or not.
class UrlOpener : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;

    virtual void open(const QUrl &url) = 0;
};

} // namespace quelmora
