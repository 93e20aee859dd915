#include "printing/escpos/escpos_printing_service.h"
#include "printing/escpos/network_printers.h"
#include "stores/settings_preferences_store.h"

#include "sized_pdf.h"
#include "task_wait.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

// The demo's receipt printer as tools/demo starts it: it names where it listens, puts itself
// in the program's preferences when they list no other network printer, and writes a ticket
// printed on it as a PNG picture of the paper.
class TestDemoPrinter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QProcess m_printer;
    QString m_url;

    // Starts the printer and waits for the line that names its url.
    bool start(const QStringList &arguments)
    {
        m_printer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_printer.start(QStringLiteral(DEMO_PRINTER), arguments);
        if (!m_printer.waitForStarted())
            return false;
        QString output;
        const QRegularExpression listening(u"listening on (escpos://\\S+)"_s);
        while (m_printer.waitForReadyRead(5000)) {
            output += QString::fromUtf8(m_printer.readAll());
            const QRegularExpressionMatch match = listening.match(output);
            if (match.hasMatch() && output.contains(u"tickets go to"_s)) {
                m_url = match.captured(1);
                return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    void cleanup()
    {
        m_printer.kill();
        m_printer.waitForFinished();
    }

    void aTicketBecomesAPicture()
    {
        const QString receipts = m_folder.filePath(u"receipts"_s);
        QVERIFY(start({u"--folder"_s, receipts, u"--add-to-program"_s}));

        // In the preferences the program reads, under its name.
        SettingsPreferencesStore preferences;
        QList<PrinterEntry> listed;
        QTRY_VERIFY((listed = NetworkPrinters::fromJson(
                         TestSupport::waitForTask(
                             preferences.readString(QString::fromLatin1(NetworkPrinters::key)))
                             .value_or(QString())))
                        .size() == 1);
        QCOMPARE(listed.constFirst(), (PrinterEntry{m_url, u"Impresora de red de la demo"_s}));

        constexpr double mm = SizedPdf::pointsPerMillimetre;
        EscPosPrintingService service(nullptr);
        DirectPrintJob job;
        job.printerUrl = m_url;
        job.producer = DirectPrintJob::fixedDocument(SizedPdf::drawn(
            QSizeF(72 * mm, 30 * mm), "0 g 0 0 " + QByteArray::number(36 * mm, 'f', 3) + ' ' +
                                          QByteArray::number(30 * mm, 'f', 3) + " re f"));
        const Result<bool, PrintFailure> printed =
            TestSupport::waitForTask(service.directPrint(std::move(job)));
        QVERIFY(printed);
        QVERIFY(printed.value());

        const QString picture = QDir(receipts).filePath(u"ticket-0001.png"_s);
        QTRY_VERIFY(QFile::exists(picture));
        QImage image;
        QTRY_VERIFY(image.load(picture));
        QCOMPARE(image.width(), 576);
        // The left half black, the right half white, in the middle of the ticket.
        const int row = 15 * 203 / 25.4;
        QCOMPARE(QColor(image.pixel(10, row)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(560, row)), QColor(Qt::white));
    }
};

QTEST_MAIN(TestDemoPrinter)
#include "tst_demo_printer.moc"
