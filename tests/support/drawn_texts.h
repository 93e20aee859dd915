#pragma once

#include <QQuickItem>
#include <QStringList>

namespace TestSupport {

// The texts drawn inside an item, in the order of its children: its visible text items, not its
// text property, so what the style draws is what the test reads.
inline QStringList drawnTexts(QQuickItem *item)
{
    QStringList texts;
    for (QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->inherits("QQuickText"))
            texts.append(child->property("text").toString());
        texts.append(drawnTexts(child));
    }
    return texts;
}

} // namespace TestSupport
