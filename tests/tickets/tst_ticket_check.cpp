/*
 * Runs TicketCheck on byte strings built in memory, with no network or printer. Qt Test calls each
 * _data slot first, then runs the slot of the same name once per row, fetching the columns by name
 * and type. One pair covers which bytes pass the check, the other the exact text that describes
 * refused ones.
 */
#include "tickets/ticket_check.h"

#include "sized_pdf.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

// What may go on to a printer: a PDF that the reader opens, and nothing an answer with status
// 200 may carry instead.
class TestTicketCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyAReadablePdfPasses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("passes");
        const QByteArray ticket = SizedPdf::make(
            QSizeF(80 * SizedPdf::pointsPerMillimetre, 106 * SizedPdf::pointsPerMillimetre),
            u"TICKET"_s);
        QTest::newRow("a ticket") << ticket << true;
        QTest::newRow("a ticket after a few stray bytes")
            << QByteArray("\r\n\r\n") + ticket << true;
        QTest::newRow("a sign-in page")
            << QByteArray("<!DOCTYPE html>\n<html><head><title>Iniciar sesión</title></head>"
                          "<body><form>...</form></body></html>\n")
            << false;
        // The marker stands at byte 2024, after 24 bytes of markup and 2000 spaces, so finding it
        // somewhere in the body must not be enough to pass.
        QTest::newRow("a maintenance page naming PDF later")
            << QByteArray("<html>Maintenance</html>") + QByteArray(2000, ' ') + "%PDF-1.4" << false;
        QTest::newRow("JSON") << QByteArray(R"({"error":"session expired"})") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("a PDF header and nothing more") << QByteArray("%PDF-1.4\n%%EOF\n") << false;
        // The first third keeps the start of the file but loses its end, where a PDF has its
        // cross-reference table and trailer.
        QTest::newRow("a ticket cut short") << ticket.first(ticket.size() / 3) << false;
    }

    void onlyAReadablePdfPasses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, passes);
        const Result<CheckedTicket, Problem> checked = TicketCheck::check(bytes);
        // A mismatch returns from the slot here, so value() and failure() below are each reached
        // only on a result of their kind.
        QCOMPARE(checked.isOk(), passes);
        if (passes) {
            // The bytes come back unchanged, including any stray ones before the header.
            QCOMPARE(checked.value().pdf, bytes);
            QVERIFY(qAbs(checked.value().pageSize.width() - 80 * SizedPdf::pointsPerMillimetre) <
                    0.01);
        } else {
            QVERIFY(!checked.failure().message().isEmpty());
        }
    }

    void whatTheLogSaysOfBytesThatAreNotAPdf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("said");
        // The length counts bytes, not characters: the ó takes two in UTF-8, giving 44 for 43
        // characters. The line break and the tab each become one space.
        QTest::newRow("a page on several lines")
            << QByteArray("<html>\n<body>\tSesión caducada</body></html>")
            << QByteArray("text/html; charset=utf-8")
            << u"text/html; charset=utf-8, 44 bytes: \"<html> <body> Sesión caducada</body></html>\""_s;
        QTest::newRow("no content type")
            << QByteArray("oops") << QByteArray() << u"no content type, 4 bytes: \"oops\""_s;
        QTest::newRow("a long body: its first 80 characters")
            << QByteArray("x").repeated(500) << QByteArray("text/plain")
            << u"text/plain, 500 bytes: \""_s + QString(80, u'x') + u"\""_s;
        QTest::newRow("markup and control characters stay plain text")
            << QByteArray("<b>\x1b[31mred\x07</b>") << QByteArray("text/html")
            << u"text/html, 16 bytes: \"<b> [31mred </b>\""_s;
    }

    void whatTheLogSaysOfBytesThatAreNotAPdf()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, said);
        QCOMPARE(TicketCheck::describe(bytes, contentType), said);
    }
};

QTEST_GUILESS_MAIN(TestTicketCheck)
#include "tst_ticket_check.moc"
