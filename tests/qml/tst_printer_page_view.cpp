#include "screen_fixture.h"
#include "state/printer_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

Q_IMPORT_QML_PLUGIN(Quelmora_CorePlugin)
Q_IMPORT_QML_PLUGIN(QuelmoraPlugin)

namespace {

const PrinterEntry caja{u"ipp://localhost/printers/Caja"_s, u"Caja"_s};
const PrinterEntry cocina{u"ipp://localhost/printers/Cocina"_s, u"Cocina"_s};

void collectItems(QQuickItem *root, QList<QQuickItem *> &items)
{
    items.append(root);
    for (QQuickItem *child : root->childItems())
        collectItems(child, items);
}

} // namespace

// The printer test page as the operator sees it: the selector over the button, in the middle of
// the page, and a press that prints on the chosen printer.
class TestPrinterPageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScreenFixture> m_fixture;
    std::unique_ptr<PrinterPageState> m_state;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_view = nullptr;

    void show()
    {
        m_fixture->printing.setPrinters({caja, cocina});
        TestSupport::waitForTask(
            m_fixture->preferences.writeString(RememberedKeys::printerPage, cocina.url));
        m_state = std::make_unique<PrinterPageState>(m_fixture->context());
        QTRY_COMPARE(m_state->selectedPrinter(), std::optional(cocina));

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/"_s);
        QQmlComponent component(m_engine.get(), QUrl(u"qrc:/Quelmora/pages/PrinterPage.qml"_s));
        QObject *created = component.createWithInitialProperties(
            {{u"pageState"_s, QVariant::fromValue(m_state.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        m_view = qobject_cast<QQuickItem *>(created);
        QVERIFY(m_view);
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(800, 600);
        m_view->setParentItem(m_window->contentItem());
        m_view->setParent(m_window.get());
        m_view->setSize(QSizeF(800, 600));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    [[nodiscard]] QQuickItem *item(const QString &objectName) const
    {
        QList<QQuickItem *> all;
        collectItems(m_window->contentItem(), all);
        for (QQuickItem *candidate : std::as_const(all)) {
            if (candidate->objectName() == objectName)
                return candidate;
        }
        return nullptr;
    }

    void click(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width(), target->height()) / 2);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }

    void init()
    {
        m_fixture = std::make_unique<ScreenFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_fixture->overlay.setFadeDuration(0);
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_state.reset();
        m_fixture.reset();
        m_view = nullptr;
    }

    void theSelectorStandsOverTheButtonInTheMiddle()
    {
        show();
        QQuickItem *selector = item(u"printerDropdown"_s);
        QQuickItem *button = item(u"printTestPageButton"_s);
        QQuickItem *column = item(u"printerPageColumn"_s);
        QVERIFY(selector && button && column);

        QCOMPARE(selector->property("displayText").toString(), u"Cocina"_s);
        QCOMPARE(button->property("text").toString(), u"Imprimir página de prueba"_s);
        // Raised, not flat.
        QVERIFY(!button->property("flat").toBool());

        const QRectF selectorBox = selector->mapRectToScene(selector->boundingRect());
        const QRectF buttonBox = button->mapRectToScene(button->boundingRect());
        const QRectF columnBox = column->mapRectToScene(column->boundingRect());
        QCOMPARE(buttonBox.top() - selectorBox.bottom(), 20.0);
        // The column ends with a gap of 20 under the button.
        QCOMPARE(columnBox.bottom() - buttonBox.bottom(), 20.0);
        // Centred, up to the half pixel that aligning to whole pixels may take.
        QVERIFY(qAbs(columnBox.center().x() - 400) <= 0.5);
        QVERIFY(qAbs(columnBox.center().y() - 300) <= 0.5);
        QVERIFY(qAbs(selectorBox.center().x() - 400) <= 0.5);
        QVERIFY(qAbs(buttonBox.center().x() - 400) <= 0.5);
    }

    void pressingTheButtonPrintsOnTheChosenPrinter()
    {
        show();
        click(item(u"printTestPageButton"_s));
        QTRY_COMPARE(m_fixture->printing.receivedJobs().size(), 1);
        const MemoryPrintingService::ReceivedJob &received =
            m_fixture->printing.receivedJobs().first();
        QCOMPARE(received.job.printerUrl, cocina.url);
        QCOMPARE(received.job.jobName, u"Document"_s);
        QVERIFY(received.documents.first().startsWith("%PDF-"));
        QTRY_COMPARE(m_fixture->overlay.phase(), LoadingOverlayState::Phase::Hidden);

        // "Ninguna" chosen: a press prints nothing.
        m_state->printerDropdown()->choose(0);
        QCOMPARE(item(u"printerDropdown"_s)->property("displayText").toString(), u"Ninguna"_s);
        click(item(u"printTestPageButton"_s));
        QTRY_COMPARE(m_fixture->overlay.phase(), LoadingOverlayState::Phase::Hidden);
        QCOMPARE(m_fixture->printing.receivedJobs().size(), 1);
    }
};

QTEST_MAIN(TestPrinterPageView)
#include "tst_printer_page_view.moc"
