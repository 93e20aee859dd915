#pragma once

#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <memory>

// One view of the project's QML module in the program's window (offscreen), over a state the
// test made, and the look-ups and clicks that view tests need.
class ViewHarness
{
public:
    ViewHarness() = default;
    ~ViewHarness();
    ViewHarness(const ViewHarness &) = delete;
    ViewHarness &operator=(const ViewHarness &) = delete;

    // Creates qrc:/Quelmora/<path> with its initial properties in a window of that size and
    // waits until the window is exposed. With fill, the view takes the window's size; otherwise
    // it keeps its own. False, with the reason in error(), when anything fails.
    [[nodiscard]] bool show(const QString &path, const QVariantMap &properties, QSize size,
                            bool fill = true);
    [[nodiscard]] const QString &error() const { return m_error; }
    // Removes the view and its window, before the state it shows goes.
    void reset();

    [[nodiscard]] QQuickWindow *window() const { return m_window.get(); }
    [[nodiscard]] QQuickItem *view() const { return m_view; }

    // Every item of the window, those of open popups included.
    [[nodiscard]] QList<QQuickItem *> items() const;
    // The first item with that object name, or none.
    [[nodiscard]] QQuickItem *named(const QString &objectName) const;
    [[nodiscard]] QList<QQuickItem *> allNamed(const QString &objectName) const;
    // A left click in the middle of the item.
    void click(QQuickItem *item) const;

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_view = nullptr;
    QString m_error;
};
