#include "root_view.h"

#include "state/app_root.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace quelmora {

QQuickWindow *loadRootView(QQmlApplicationEngine &engine, AppRoot &root)
{
    // The project's QML modules are compiled in under qrc:/Quelmora.
    engine.addImportPath(u"qrc:/"_s);
    engine.setInitialProperties({{u"appRoot"_s, QVariant::fromValue(&root)}});
    engine.load(QUrl(u"qrc:/Quelmora/MyApp.qml"_s));
    const QList<QObject *> roots = engine.rootObjects();
    return roots.size() == 1 ? qobject_cast<QQuickWindow *>(roots.constFirst()) : nullptr;
}

} // namespace quelmora
