#include "program_fixture.h"
#include "state/printer_page_state.h"
#include "stores/remembered_keys.h"
#include "task_wait.h"
#include "view_harness.h"

#include <QQuickItem>
#include <QQuickStyle>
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

} // namespace

// The printer test page as the operator sees it: the selector over the button, in the middle of
// the page, and a press that prints on the chosen printer.
class TestPrinterPageView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ProgramFixture> m_fixture;
    std::unique_ptr<PrinterPageState> m_state;
    ViewHarness m_harness;
    QQuickItem *m_view = nullptr;

    void show()
    {
        m_fixture->printing.setPrinters({caja, cocina});
        TestSupport::waitForTask(
            m_fixture->preferences.writeString(RememberedKeys::printerPage, cocina.url));
        m_state = std::make_unique<PrinterPageState>(m_fixture->context());
        QTRY_COMPARE(m_state->selectedPrinter(), std::optional(cocina));

        QVERIFY2(m_harness.show(u"pages/PrinterPage.qml"_s,
                                {{u"pageState"_s, QVariant::fromValue(m_state.get())}},
                                QSize(800, 600)),
                 qPrintable(m_harness.error()));
        m_view = m_harness.view();
    }

    [[nodiscard]] QQuickItem *item(const QString &name) const { return m_harness.named(name); }
    void click(QQuickItem *target) { m_harness.click(target); }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(u"Material"_s); }

    void init()
    {
        m_fixture = std::make_unique<ProgramFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->error()));
        m_fixture->overlay.setFadeDuration(0);
    }

    void cleanup()
    {
        m_harness.reset();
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
