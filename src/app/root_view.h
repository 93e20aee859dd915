#pragma once

class QQmlApplicationEngine;
class QQuickWindow;

namespace quelmora {

class AppRoot;

// Loads the root view (MyApp.qml, compiled in under qrc:/Quelmora) over the root state into the
// engine and yields its window; nothing when the view cannot be created. The program and the
// tests that show the whole window load it the same way.
QQuickWindow *loadRootView(QQmlApplicationEngine &engine, AppRoot &root);

} // namespace quelmora
