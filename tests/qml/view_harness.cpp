#include "view_harness.h"

#include <QQmlComponent>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace Qt::StringLiterals;

namespace {

void collectItems(QQuickItem *root, QList<QQuickItem *> &items)
{
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

} // namespace

ViewHarness::~ViewHarness()
{
    reset();
}

bool ViewHarness::show(const QString &path, const QVariantMap &properties, QSize size, bool fill)
{
    reset();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(u"qrc:/"_s);
    QQmlComponent component(m_engine.get(), QUrl(u"qrc:/Quelmora/"_s + path));
    QObject *created = component.createWithInitialProperties(properties);
    m_view = qobject_cast<QQuickItem *>(created);
    if (!m_view) {
        m_error = created ? path + u" is not an item"_s : component.errorString();
        delete created;
        return false;
    }
    // The program's own window, so that views get what it gives every control inside it.
    QQmlComponent windowComponent(m_engine.get(), QUrl(u"qrc:/Quelmora/ui/AppWindow.qml"_s));
    m_window.reset(qobject_cast<QQuickWindow *>(windowComponent.create()));
    if (!m_window) {
        m_error = windowComponent.errorString();
        delete m_view;
        m_view = nullptr;
        return false;
    }
    m_window->resize(size);
    m_view->setParentItem(m_window->contentItem());
    m_view->setParent(m_window.get());
    if (fill)
        m_view->setSize(size);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        m_error = u"the window is not exposed"_s;
        return false;
    }
    return true;
}

void ViewHarness::reset()
{
    m_view = nullptr;
    m_window.reset();
    m_engine.reset();
}

QList<QQuickItem *> ViewHarness::items() const
{
    QList<QQuickItem *> all;
    if (m_window)
        collectItems(m_window->contentItem(), all);
    return all;
}

QQuickItem *ViewHarness::named(const QString &objectName) const
{
    const QList<QQuickItem *> found = allNamed(objectName);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem *> ViewHarness::allNamed(const QString &objectName) const
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : items()) {
        if (item->objectName() == objectName)
            found.append(item);
    }
    return found;
}

void ViewHarness::click(QQuickItem *item) const
{
    if (!item || !m_window)
        return;
    // Items just made (a tab strip filled by a model) get their place at the next polish; a
    // click aimed before it lands where the item is not yet.
    QQuickTest::qWaitForPolish(m_window.get());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
}
