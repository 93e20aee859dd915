/*
 * Keeps a CUPS scheduler in a known state around test functions. Two lists drive the deletions:
 * queues added while initTestCase() runs last until cleanupTestCase(), while the others go in the
 * next cleanup(). Tools that must succeed go through cups(), which turns a bad exit status into a
 * test failure; deletions call CupsTestQueues::runTool() directly and ignore the result. Counting
 * is done on captured files, so it relies on init() having run first.
 */
#include "cups_test_case.h"

#include "cups_test_queues.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The driver of the script's queues.
const QString pdfPrinterPpd = u"/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"_s;

const QStringList scriptQueues{CupsTestQueues::a4,        CupsTestQueues::flaky,
                               CupsTestQueues::letter,    CupsTestQueues::paused,
                               CupsTestQueues::rejecting, CupsTestQueues::ticket80};

// The queues the scheduler lists, one a line, or why it did not answer.
QStringList listedQueues(QString *whyNot)
{
    QProcess lpstat;
    lpstat.start(u"lpstat"_s, {u"-e"_s});
    // A tool that cannot start, crashes, exceeds 30 seconds or exits non-zero is told apart from
    // an empty list only by whyNot being set.
    if (!lpstat.waitForFinished(30000) || lpstat.exitStatus() != QProcess::NormalExit ||
        lpstat.exitCode() != 0) {
        *whyNot = u"lpstat -e failed: "_s + QString::fromUtf8(lpstat.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(lpstat.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

void CupsTestCase::addQueue(const QString &name, const QStringList &lpadminOptions)
{
    const QString folder = CupsTestQueues::outputOf(name).path();
    QVERIFY(QDir().mkpath(folder));
    // Noted before lpadmin runs, so a queue whose creation fails halfway is still deleted.
    const bool forTheCase = qstrcmp(QTest::currentTestFunction(), "initTestCase") == 0;
    (forTheCase ? m_caseQueues : m_functionQueues).append(name);
    // The place of -E matters: after -p it enables the queue and makes it accept jobs, before -p
    // it would ask for encryption.
    cups(u"lpadmin"_s, QStringList{u"-p"_s, name, u"-E"_s, u"-v"_s, u"capture:"_s + folder, u"-P"_s,
                                   pdfPrinterPpd} +
                           lpadminOptions);
}

void CupsTestCase::cups(const QString &tool, const QStringList &arguments)
{
    QString error;
    const int status = CupsTestQueues::runTool(tool, arguments, &error);
    // A failure returns from this function only, so cleanup() still goes on to its remaining
    // commands.
    QVERIFY2(status == 0, qPrintable(tool + u' ' + arguments.join(u' ') + u": "_s + error));
}

int CupsTestCase::printedOn(const QString &queue)
{
    return int(CupsTestQueues::printedFiles(queue).size());
}

void CupsTestCase::initTestCase()
{
    QString whyNot;
    if (!CupsTestQueues::available(&whyNot))
        QFAIL(qPrintable(whyNot));
    const QStringList listed = listedQueues(&whyNot);
    QVERIFY2(whyNot.isEmpty(), qPrintable(whyNot));
    for (const QString &queue : scriptQueues) {
        QVERIFY2(listed.contains(queue), qPrintable(u"the scheduler does not list "_s + queue +
                                                    u"; it lists: "_s + listed.join(u", "_s)));
    }
}

void CupsTestCase::init()
{
    CupsTestQueues::clearOutput();
    // Queues of the case outlive single functions, so their files would otherwise add to the next
    // function's count.
    for (const QString &queue : std::as_const(m_caseQueues)) {
        for (const QString &file : CupsTestQueues::printedFiles(queue))
            QFile::remove(file);
    }
}

void CupsTestCase::cleanup()
{
    using namespace CupsTestQueues;
    // Cancelled first, so that no job left in a paused queue comes out when it is enabled.
    cups(u"cancel"_s, {u"-a"_s});
    // The flaky queue's next job prints, whatever this function left.
    QFile::remove(flakyFlag());
    cups(u"cupsenable"_s, {a4, flaky, letter, rejecting, ticket80});
    // The paused queue accepts jobs but holds them, while the rejecting one is enabled but takes
    // none; hence each is missing from one of these two lists.
    cups(u"cupsaccept"_s, {a4, flaky, letter, paused, ticket80});
    cups(u"cupsdisable"_s, {paused});
    cups(u"cupsreject"_s, {rejecting});
    deleteQueues(m_functionQueues);
}

void CupsTestCase::cleanupTestCase()
{
    deleteQueues(m_caseQueues);
}

void CupsTestCase::deleteQueues(QStringList &queues)
{
    // A test may have deleted its queue already, on purpose.
    for (const QString &queue : std::as_const(queues)) {
        CupsTestQueues::runTool(u"lpadmin"_s, {u"-x"_s, queue});
        QDir(CupsTestQueues::outputOf(queue)).removeRecursively();
    }
    // The argument is the member list itself; emptying it keeps the next cleanup from deleting the
    // same names again.
    queues.clear();
}
