#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

// The private scheduler and queues that tools/with-cups starts for the printing tests.
namespace CupsTestQueues {

inline const QString a4 = QStringLiteral("QuelmoraTestA4");
inline const QString letter = QStringLiteral("QuelmoraTestLetter");
inline const QString paused = QStringLiteral("QuelmoraTestPaused");
inline const QString rejecting = QStringLiteral("QuelmoraTestRejecting");
// Its filter fails the next job once the file flakyFlag() names is made.
inline const QString flaky = QStringLiteral("QuelmoraTestFlaky");
// 80 mm roll paper: 80 x 297 mm by default, any length as a custom size.
inline const QString ticket80 = QStringLiteral("QuelmoraTestTicket80");

// Whether the test runs beside that scheduler; a message saying how to run it otherwise.
bool available(QString *whyNot);

// The file that makes the flaky queue's filter fail the next job (and is removed by it).
QString flakyFlag();

// The folder where a queue's jobs land, one job-<id>.pdf each.
QDir outputOf(const QString &queue);
QStringList printedFiles(const QString &queue);
// Deletes the captured documents of every queue.
void clearOutput();

// Runs one of the CUPS command-line tools against the private scheduler; yields its exit
// status, and what it wrote to stderr through errorText.
int runTool(const QString &program, const QStringList &arguments, QString *errorText = nullptr);

// A PDF of pageCount A4 pages, page n carrying the text "<marker> page n".
QByteArray makePdf(int pageCount, const QString &marker);
// Pages and text of a PDF file, read with the poppler tools.
int pageCountOf(const QString &pdfPath);
QString textOf(const QString &pdfPath);

} // namespace CupsTestQueues
