#include "printing/memory_printing_service.h"
#include "state/printer_dropdown_state.h"
#include "stores/memory_preferences_store.h"
#include "view_harness.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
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

} // namespace

// The printer selector's view over a real state with a printing service and store in memory.
class TestPrinterDropdownView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MemoryPrintingService> m_printing;
    std::unique_ptr<MemoryPreferencesStore> m_preferences;
    ViewHarness m_harness;
    std::unique_ptr<PrinterDropdownState> m_state;
    QQuickItem *m_view = nullptr;
    QStringList m_reports;

    void show()
    {
        m_state = std::make_unique<PrinterDropdownState>(
            *m_printing, *m_preferences, key, [this](std::optional<PrinterEntry> chosen) {
                m_reports.append(chosen ? chosen->name : u"<none>"_s);
            });
        QVERIFY2(m_harness.show(u"controls/PrinterDropdown.qml"_s,
                                {{u"dropdownState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(400, 400), false),
                 qPrintable(m_harness.error()));
        m_view = m_harness.view();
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

    // What a screen reader says of the selector: its name, and its choice as the description
    // (Qt 6.4 gives a combo box no value of its own).
    [[nodiscard]] QString accessible(QAccessible::Text text) const
    {
        return QAccessible::queryAccessibleInterface(m_view)->text(text);
    }

    void click(QQuickItem *target) { m_harness.click(target); }

    // Opens the menu with a click and clicks the entry with that text.
    void pick(const QString &text)
    {
        click(m_view);
        QObject *popup = m_view->property("popup").value<QObject *>();
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());
        const QList<QQuickItem *> items = m_harness.items();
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
    void initTestCase()
    {
        QQuickStyle::setStyle(u"Material"_s);
        // As with a screen reader running: controls then name themselves.
        QAccessible::setActive(true);
    }

    void init()
    {
        m_printing = std::make_unique<MemoryPrintingService>();
        m_printing->setPrinters(printers);
        m_preferences = std::make_unique<MemoryPreferencesStore>();
        m_reports.clear();
    }

    void cleanup()
    {
        m_harness.reset();
        m_state.reset();
        m_view = nullptr;
    }

    void showsNoneThenThePrinters()
    {
        show();
        QCOMPARE(shownTexts(), QStringList({u"Ninguna"_s, u"Caja"_s, u"Cocina"_s, u"Barra"_s}));
        QCOMPARE(m_view->property("currentIndex").toInt(), 0);
        QCOMPARE(currentText(), u"Ninguna"_s);
        QCOMPARE(accessible(QAccessible::Name), u"Impresora"_s);
        QCOMPARE(accessible(QAccessible::Description), u"Ninguna"_s);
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
        QCOMPARE(accessible(QAccessible::Name), u"Impresora"_s);
        QCOMPARE(accessible(QAccessible::Description), u"Barra"_s);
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
        QCOMPARE(accessible(QAccessible::Name), u"Impresora"_s);
        QCOMPARE(accessible(QAccessible::Description), u"Cocina"_s);

        // The current entry again, then "Ninguna": each is a choice of its own.
        pick(u"Cocina"_s);
        pick(u"Ninguna"_s);
        QCOMPARE(m_reports, QStringList({u"Cocina"_s, u"Cocina"_s, u"<none>"_s}));
        QCOMPARE(m_state->currentIndex(), 0);
        QCOMPARE(currentText(), u"Ninguna"_s);
        QCOMPARE(QCoro::waitFor(m_preferences->readString(key)), std::nullopt);
    }

    // With a screen reader running, the combo box renames itself after its entry whenever that
    // changes; the selector keeps the name of what it selects.
    void keepsItsNameWhenTheComboBoxRenamesItself()
    {
        show();
        QQmlProperty(m_view, u"Accessible.name"_s, qmlContext(m_view)).write(u"Caja"_s);
        QCOMPARE(accessible(QAccessible::Name), u"Impresora"_s);
    }

    void keyboardChoiceReachesTheState()
    {
        show();
        m_view->forceActiveFocus();
        QTest::keyClick(m_harness.window(), Qt::Key_Down);
        QCOMPARE(m_state->currentIndex(), 1);
        QCOMPARE(m_reports, QStringList{u"Caja"_s});
        QCOMPARE(currentText(), u"Caja"_s);
    }
};

QTEST_MAIN(TestPrinterDropdownView)
#include "tst_printer_dropdown_view.moc"
