#include "printing/memory_printing_service.h"
#include "state/printer_dropdown_state.h"
#include "stores/memory_preferences_store.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace quelmora;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;

namespace {

const QString key = u"printer_display_7"_s;

const QList<PrinterEntry> printers{
    {u"ipp://localhost/printers/Caja"_s, u"Caja"_s},
    {u"ipp://localhost/printers/Cocina"_s, u"Cocina"_s},
    {u"ipp://localhost/printers/Barra"_s, u"Barra"_s},
};

// Every item under root, the popups' items included once they are open.
void collectItems(QQuickItem *root, QList<QQuickItem *> &items)
{
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

} // namespace

// The printer selector's view over a real state with a printing service and store in memory.
class TestPrinterDropdownView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MemoryPrintingService> m_printing;
    std::unique_ptr<MemoryPreferencesStore> m_preferences;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<PrinterDropdownState> m_state;
    QQuickItem *m_view = nullptr;
    QStringList m_reports;

    void show()
    {
        m_state = std::make_unique<PrinterDropdownState>(
            *m_printing, *m_preferences, key, [this](std::optional<PrinterEntry> chosen) {
                m_reports.append(chosen ? chosen->name : u"<none>"_s);
            });
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        QQmlComponent component(m_engine.get(),
                                QUrl(u"qrc:/Quelmora/controls/PrinterDropdown.qml"_s));
        QObject *created = component.createWithInitialProperties(
            {{u"state"_s, QVariant::fromValue(m_state.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        m_view = qobject_cast<QQuickItem *>(created);
        QVERIFY(m_view);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(400, 400);
        m_view->setParentItem(m_window->contentItem());
        m_view->setParent(m_window.get());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    [[nodiscard]] QStringList shownTexts() const
    {
        QStringList texts;
        const int count = m_view->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QString text;
            QMetaObject::invokeMethod(m_view, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            texts.append(text);
        }
        return texts;
    }

    [[nodiscard]] QString currentText() const { return m_view->property("displayText").toString(); }

    [[nodiscard]] QString accessibleName() const
    {
        return QQmlProperty(m_view, u"Accessible.name"_s, qmlContext(m_view)).read().toString();
    }

    void click(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width(), target->height()) / 2);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // Opens the menu with a click and clicks the entry with that text.
    void pick(const QString &text)
    {
        click(m_view);
        QObject *popup = m_view->property("popup").value<QObject *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        QList<QQuickItem *> items;
        collectItems(m_window->contentItem(), items);
        QQuickItem *entry = nullptr;
        for (QQuickItem *item : std::as_const(items)) {
            if (item->inherits("QQuickAbstractButton") && item->isVisible() &&
                item->property("text").toString() == text)
                entry = item;
        }
        QVERIFY2(entry, qPrintable(u"no entry "_s + text));
        click(entry);
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }

    void init()
    {
        m_printing = std::make_unique<MemoryPrintingService>();
        m_printing->setPrinters(printers);
        m_preferences = std::make_unique<MemoryPreferencesStore>();
        m_reports.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_state.reset();
        m_view = nullptr;
    }

    void showsNoneThenThePrinters()
    {
        show();
        QCOMPARE(shownTexts(), QStringList({u"Ninguna"_s, u"Caja"_s, u"Cocina"_s, u"Barra"_s}));
        QCOMPARE(m_view->property("currentIndex").toInt(), 0);
        QCOMPARE(currentText(), u"Ninguna"_s);
        QCOMPARE(accessibleName(), u"Ninguna"_s);
        QCOMPARE(m_view->width(), 300.0);
    }

    void restoredPrinterIsShown_data()
    {
        QTest::addColumn<bool>("listingHeld");
        QTest::newRow("listed before the view") << false;
        QTest::newRow("listed while the view shows") << true;
    }

    void restoredPrinterIsShown()
    {
        QFETCH(bool, listingHeld);
        QVERIFY(QCoro::waitFor(m_preferences->writeString(key, printers.at(2).url)));
        m_printing->setListingHeld(listingHeld);
        show();
        if (listingHeld) {
            QCOMPARE(shownTexts(), QStringList{u"Ninguna"_s});
            QCOMPARE(currentText(), u"Ninguna"_s);
            m_printing->releaseListings();
        }
        QTRY_COMPARE(currentText(), u"Barra"_s);
        QCOMPARE(shownTexts().size(), 4);
        QCOMPARE(m_view->property("currentIndex").toInt(), 3);
        QCOMPARE(accessibleName(), u"Barra"_s);
        QCOMPARE(m_reports, QStringList{u"Barra"_s});
    }

    void choosingAnEntryReachesTheState()
    {
        show();
        pick(u"Cocina"_s);
        QCOMPARE(m_state->currentIndex(), 2);
        QCOMPARE(m_reports, QStringList{u"Cocina"_s});
        QCOMPARE(QCoro::waitFor(m_preferences->readString(key)), std::optional(printers.at(1).url));
        QCOMPARE(currentText(), u"Cocina"_s);
        QCOMPARE(accessibleName(), u"Cocina"_s);

        // The current entry again, then "Ninguna": each is a choice of its own.
        pick(u"Cocina"_s);
        pick(u"Ninguna"_s);
        QCOMPARE(m_reports, QStringList({u"Cocina"_s, u"Cocina"_s, u"<none>"_s}));
        QCOMPARE(m_state->currentIndex(), 0);
        QCOMPARE(currentText(), u"Ninguna"_s);
        QCOMPARE(QCoro::waitFor(m_preferences->readString(key)), std::nullopt);
    }

    void keyboardChoiceReachesTheState()
    {
        show();
        m_view->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QCOMPARE(m_state->currentIndex(), 1);
        QCOMPARE(m_reports, QStringList{u"Caja"_s});
        QCOMPARE(currentText(), u"Caja"_s);
    }
};

QTEST_MAIN(TestPrinterDropdownView)
#include "tst_printer_dropdown_view.moc"
