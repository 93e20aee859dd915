/*
 * Loads one display's page into a window and checks what its items show and do. show() builds a
 * chain: a scripted server answers with made-up rows, a poller fetches them, a page state joins
 * them with the stored printer choice, and the harness puts the QML page on top of that state. The
 * tests then read texts and buttons from the item tree and look for effects in the state, the
 * preferences or the received print jobs. Later links use earlier ones, so cleanup() takes the
 * chain apart from the view back to the fixture.
 */
#include "backend_endpoints.h"
#include "sized_pdf.h"
#include "program_fixture.h"
#include "services/poller_service.h"
#include "state/display_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "view_harness.h"

#include <QAccessible>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace quelmora;
using namespace std::chrono_literals;

// A statically linked QML module is registered by its plugin class; without a reference to that
// class the linker may drop it, and the page's imports would not resolve.
Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

using namespace Qt::StringLiterals;

namespace {

// Builds the server's answer with count rows. Row 2 has the time 15/12/2026 10:12, the order #2,
// the amount 2,50 and the id 2, so its time, order or amount tells a test which row a cell came
// from. A count of 0 gives an empty data array.
QByteArray rowsJson(int count)
{
    QByteArray data;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            data += ',';
        data += "[\"15/12/2026 10:" + QByteArray::number(10 + i) + "\",\"#" +
                QByteArray::number(i) + "\",\"" + QByteArray::number(i) +
                ",50\",\"x\",\"printed\"," + QByteArray::number(i) + "]";
    }
    return "{\"data\":[" + data + "]}";
}

} // namespace

// A display's tab as the operator sees it: the selector, the table of printings, the print
// buttons.
class TestDisplayPageView : public QObject
{
    Q_OBJECT

private:
    // Declared in the order they depend on each other: members are destroyed in reverse, so the
    // view goes first here too.
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<PollerService> m_poller;
    std::unique_ptr<DisplayPageState> m_state;
    ViewHarness m_harness;

    // Shows the page of display 7 once its poller has published rowCount printings.
    void show(int rowCount)
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        // The route and the stored printer must be in place before the poller and the state exist,
        // or the first poll and the restored choice could miss them.
        m_fixture->server->setRoute(BackendPaths::printings(7),
                                    ScriptedResponse::json(rowsJson(rowCount)));
        m_fixture->printing.setPrinters({{u"caja"_s, u"Caja"_s}});
        TestSupport::waitForTask(
            m_fixture->preferences.writeString(RememberedKeys::printerDisplay(7), u"caja"_s));
        m_poller = std::make_unique<PollerService>(7, *m_fixture->backend, m_fixture->overlay);
        m_poller->setPollInterval(20ms);
        // Watching starts before the state is created, so that a rowsChanged sent during its
        // construction is counted too.
        QSignalSpy polls(m_poller.get(), &PollerService::rowsChanged);
        m_state = std::make_unique<DisplayPageState>(7, *m_poller, m_fixture->context());
        QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 1, 20000);
        // Once stopped, the poller brings no further rows while a test looks at the table.
        m_poller->stop();
        // The stored printer is read asynchronously, so the page is shown only when the choice has
        // been restored.
        QTRY_VERIFY(m_state->selectedPrinter().has_value());

        QVERIFY2(m_harness.show(u"pages/DisplayPage.qml"_s,
                                {{u"pageState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(800, 600)),
                 qPrintable(m_harness.error()));
    }

    [[nodiscard]] QList<QQuickItem *> items() const { return m_harness.items(); }

    [[nodiscard]] QStringList visibleTexts() const
    {
        QStringList texts;
        for (QQuickItem *item : items()) {
            // QQuickText is a private Qt class, so it is recognised by name; inherits() also
            // matches QML types built on it. isVisible() is false as well when an ancestor is
            // hidden.
            if (item->isVisible() && item->metaObject()->indexOfProperty("text") >= 0 &&
                item->inherits("QQuickText"))
                texts.append(item->property("text").toString());
        }
        return texts;
    }

    [[nodiscard]] QList<QQuickItem *> printButtons() const
    {
        QList<QQuickItem *> buttons;
        for (QQuickItem *item : items()) {
            if (item->objectName() == u"printButton"_s)
                buttons.append(item);
        }
        return buttons;
    }

private Q_SLOTS:
    void cleanup()
    {
        // The view goes before the state its items are bound to, the state before its poller, and
        // the poller before the fixture whose backend it uses.
        m_harness.reset();
        m_state.reset();
        m_poller.reset();
        m_fixture.reset();
    }

    void theTableShowsTheColumnsAndOneRowPerPrinting()
    {
        show(3);
        const QStringList texts = visibleTexts();
        for (const QString &title : {u"Fecha y hora"_s, u"Orden"_s, u"Monto"_s})
            QVERIFY2(texts.contains(title), qPrintable(title));
        for (const QString &cell : {u"15/12/2026 10:12"_s, u"#2"_s, u"2,50"_s, u"#3"_s})
            QVERIFY2(texts.contains(cell), qPrintable(cell));
        // The status is not shown.
        QVERIFY(!texts.contains(u"printed"_s));
        QCOMPARE(printButtons().size(), 3);
        // The selector above the table shows the printer restored for this display.
        QQuickItem *selector = m_harness.named(u"printerDropdown"_s);
        QVERIFY(selector);
        QCOMPARE(selector->property("displayText").toString(), u"Caja"_s);
        // Compared in scene coordinates, because y() is relative to each item's own parent.
        QVERIFY(selector->mapToScene(QPointF()).y() <
                printButtons().first()->mapToScene(QPointF()).y());
    }

    // "Copias" sits beside the printer selector, named so for screen readers, and a choice in
    // it is the display's number of copies, remembered.
    void theCopiesChoiceIsBesideThePrinter()
    {
        show(1);
        QQuickItem *printer = m_harness.named(u"printerDropdown"_s);
        QQuickItem *copies = m_harness.named(u"copiesDropdown"_s);
        QVERIFY(printer && copies);
        QVERIFY(visibleTexts().contains(u"Copias"_s));
        QCOMPARE(QAccessible::queryAccessibleInterface(copies)->text(QAccessible::Name),
                 u"Copias"_s);
        QCOMPARE(copies->property("displayText").toString(), u"1"_s);
        // The printer's right edge: the copies box must start beyond it, and the vertical centres
        // of the two may differ by less than one pixel.
        const QPointF printerAt = printer->mapToScene(QPointF(printer->width(), 0));
        const QPointF copiesAt = copies->mapToScene(QPointF());
        QVERIFY(copiesAt.x() > printerAt.x());
        QVERIFY(qAbs(copiesAt.y() + copies->height() / 2 -
                     (printerAt.y() + printer->height() / 2)) < 1);

        // Index 2 is the third entry and the choices count from 1, so it means 3 copies.
        QVERIFY(QMetaObject::invokeMethod(copies, "activated", Q_ARG(int, 2)));
        QCOMPARE(m_state->copiesDropdown()->copies(), 3);
        QTRY_COMPARE(copies->property("displayText").toString(), u"3"_s);
        QCOMPARE(TestSupport::waitForTask(
                     m_fixture->preferences.readInt(RememberedKeys::copiesDisplay(7))),
                 3);
    }

    void aRowsPrintButtonPrintsThatPrinting()
    {
        show(3);
        QQuickItem *second = printButtons().at(1);
        // Named by its purpose and its row's order, so that the rows' buttons differ.
        QCOMPARE(QAccessible::queryAccessibleInterface(second)->text(QAccessible::Name),
                 u"Imprimir #2"_s);
        // This is the only ticket route the test sets, so the job can carry this document only if
        // the click asked for id 2.
        m_fixture->server->setRoute(BackendPaths::ticket(2),
                                    ScriptedResponse::withBody(SizedPdf::ticket(u"dos"_s), "application/pdf"));
        m_harness.click(second);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->printing.receivedJobs().size(), 1, 20000);
        QCOMPARE(m_fixture->printing.receivedJobs().first().documents.first(),
                 SizedPdf::ticket(u"dos"_s));
        QVERIFY(m_state->requestedIds().isEmpty());
    }

    void onlyTheRowsInViewHaveDelegates()
    {
        show(200);
        QCOMPARE(m_state->rows()->rowCount(), 200);
        // A table that built every row would give 200 buttons. The lower bound keeps an empty
        // table from passing.
        const qsizetype buttons = printButtons().size();
        QVERIFY2(buttons > 0 && buttons < 60, qPrintable(QString::number(buttons)));
    }
};

QTEST_MAIN(TestDisplayPageView)
#include "tst_display_page_view.moc"
