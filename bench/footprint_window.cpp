// The smallest Qt Quick Controls window with the Material style: the yardstick bench/footprint
// sets the program's resident size against. It shows a toolbar and one label, and stays open
// until it is killed.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1024; height: 700; visible: true
    header: ToolBar { Label { text: "Ventana"; anchors.centerIn: parent } }
    Label { text: "Impresora"; anchors.centerIn: parent }
}
)");
    if (engine.rootObjects().isEmpty())
        return 1;
    return QGuiApplication::exec();
}
