// A scheduler that does not answer (not started yet at boot, or stopped) is said so in words,
// by the printing service and by the printer selectors that wait for it.
#include "printing/cups_client.h"
#include "printing/cups_printing_service.h"
#include "state/printer_dropdown_state.h"
#include "stores/memory_preferences_store.h"

#include "log_capture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

const QString notAnswering = u"the printing system (CUPS) does not answer"_s;

} // namespace

class TestCupsUnreachable : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    LogCapture m_log;

private Q_SLOTS:
    void initTestCase()
    {
        // The scheduler's socket, where no scheduler listens; libcups reads it on first use.
        QVERIFY(m_folder.isValid());
        qputenv("CUPS_SERVER", m_folder.filePath(u"cups.sock"_s).toUtf8());
    }

    void theServiceSaysTheSchedulerDoesNotAnswer()
    {
        const auto listed = CupsClient::listPrinters();
        QVERIFY(!listed.isOk());
        QCOMPARE(listed.failure().description(), notAnswering);
        QCOMPARE(listed.failure().reason(), PrintFailure::Reason::ServiceUnreachable);
        const auto status = CupsClient::printerStatus(u"QuelmoraPDF"_s);
        QVERIFY(!status.isOk());
        QCOMPARE(status.failure().reason(), PrintFailure::Reason::ServiceUnreachable);
    }

    void aSelectorLogsItInWordsAndListsAgain()
    {
        CupsPrintingService printing;
        MemoryPreferencesStore preferences;
        PrinterDropdownState dropdown(printing, preferences, u"printer_display_7"_s, {});
        const QString said = u"Printer selector printer_display_7: "_s + notAnswering +
                             u"; listing the printers again every 10 s"_s;
        QTRY_COMPARE(m_log.lines().filter(said).size(), 1);
        QCOMPARE(m_log.lines().filter(u"Bad file descriptor"_s), QStringList());
        QCOMPARE(dropdown.labels(), QStringList{u"Ninguna"_s});
    }
};

QTEST_GUILESS_MAIN(TestCupsUnreachable)
#include "tst_cups_unreachable.moc"
