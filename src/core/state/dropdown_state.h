#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quelmora {

// What a selector shows and takes, whatever it selects: its entries, the current one, the hint
// while none is chosen, the name that says what it selects, and the operator's choice. The
// printer and shop selectors share it, and one view shows both.
class DropdownState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The common part of the selectors' states")
    Q_PROPERTY(QStringList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText CONSTANT)
    Q_PROPERTY(QString accessibleName READ accessibleName CONSTANT)

public:
    // The entries, in the order shown.
    [[nodiscard]] virtual QStringList labels() const = 0;
    // Index into labels() of the current entry; -1 while none is.
    [[nodiscard]] virtual int currentIndex() const = 0;
    // Shown in place of an entry while none is current.
    [[nodiscard]] const QString &placeholderText() const { return m_placeholderText; }
    // What the selector selects, for screen readers; the current entry is its value.
    [[nodiscard]] const QString &accessibleName() const { return m_accessibleName; }

    // The operator's choice of labels()[index], the current entry included. Other indexes are
    // ignored.
    Q_INVOKABLE virtual void choose(int index) = 0;

Q_SIGNALS:
    // The entries always change before the current index that points into them, so that a view
    // never places the index on entries that are not there yet.
    void labelsChanged();
    void currentIndexChanged();

protected:
    DropdownState(QString placeholderText, QString accessibleName, QObject *parent);

private:
    const QString m_placeholderText;
    const QString m_accessibleName;
};

} // namespace quelmora
