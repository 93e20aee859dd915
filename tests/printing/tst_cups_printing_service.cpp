#include "cups_test_case.h"
#include "cups_test_queues.h"
#include "printing/cups_printing_service.h"
#include "task_wait.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace std::chrono_literals;
using TestSupport::waitForTask;

namespace {

// A print started without waiting, whose outcome the test can look at later.
struct PendingPrint
{
    std::optional<Result<bool, PrintFailure>> outcome;
};

QCoro::Task<> runPrint(PrintingService &service, DirectPrintJob job,
                       std::shared_ptr<PendingPrint> pending)
{
    pending->outcome = co_await service.directPrint(std::move(job));
}

DirectPrintJob jobFor(const QString &queue, const QByteArray &pdf,
                      QList<PageFormat> *askedFormats = nullptr)
{
    DirectPrintJob job;
    job.printerUrl = queue;
    job.jobName = u"Document"_s;
    job.pageFormat = PageFormat::a4(2.0);
    job.producer =
        [pdf, askedFormats](PageFormat format) -> QCoro::Task<Result<QByteArray, PrintFailure>> {
        if (askedFormats)
            askedFormats->append(format);
        co_return pdf;
    };
    return job;
}

// Both steps of a print, without following the job: the job's id.
Result<int, PrintFailure> handOver(PrintingService &service, DirectPrintJob job)
{
    const auto created = waitForTask(service.createJob(std::move(job)));
    if (!created.isOk())
        return created.failure();
    const auto sent = waitForTask(service.sendDocument(created.value()));
    if (!sent.isOk())
        return sent.failure();
    return created.value();
}

// A creation awaited as a step that yields nothing.
QCoro::Task<Result<void, PrintFailure>> voidOf(QCoro::Task<Result<int, PrintFailure>> creating)
{
    const auto created = co_await std::move(creating);
    if (!created.isOk())
        co_return created.failure();
    co_return Result<void, PrintFailure>();
}

} // namespace

class TestCupsPrintingService : public CupsTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void listingFindsEveryQueueInOrderWithItsDescription()
    {
        CupsPrintingService service;
        const auto printers = waitForTask(service.listPrinters());
        QVERIFY(printers.isOk());
        const QList<PrinterEntry> expected{
            {CupsTestQueues::a4, u"Impresora de prueba A4"_s},
            {CupsTestQueues::flaky, u"Impresora de prueba que falla una vez"_s},
            {CupsTestQueues::letter, u"Impresora de prueba Carta"_s},
            {CupsTestQueues::paused, u"Impresora de prueba en pausa"_s},
            {CupsTestQueues::rejecting, u"Impresora de prueba que rechaza"_s},
            {CupsTestQueues::ticket80, u"Impresora de tickets de prueba 80 mm"_s},
        };
        QCOMPARE(printers.value(), expected);
    }

    void aQueueWithoutDescriptionIsNamedByItsUrl()
    {
        const QString queue = u"QuelmoraTestNoDescription"_s;
        QCOMPARE(
            CupsTestQueues::runTool(u"lpadmin"_s, {u"-p"_s, queue, u"-v"_s, u"file:/dev/null"_s}),
            0);
        CupsPrintingService service;
        const auto printers = waitForTask(service.listPrinters());
        CupsTestQueues::runTool(u"lpadmin"_s, {u"-x"_s, queue});
        QVERIFY(printers.isOk());
        const auto entry = std::find_if(printers.value().cbegin(), printers.value().cend(),
                                        [&](const PrinterEntry &e) { return e.url == queue; });
        QVERIFY(entry != printers.value().cend());
        QCOMPARE(entry->name, queue);
    }

    void directPrintDeliversEveryPageAndReportsPrinted_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QSizeF>("paperPoints");
        QTest::newRow("A4 paper") << CupsTestQueues::a4 << QSizeF(595.28, 841.89);
        QTest::newRow("Letter paper") << CupsTestQueues::letter << QSizeF(612, 792);
    }

    void directPrintDeliversEveryPageAndReportsPrinted()
    {
        QFETCH(QString, queue);
        QFETCH(QSizeF, paperPoints);
        CupsPrintingService service;
        QList<PageFormat> asked;
        const auto printed = waitForTask(service.directPrint(
            jobFor(queue, CupsTestQueues::makePdf(3, u"Ticket 4711"_s), &asked)));

        QVERIFY2(printed.isOk(),
                 qPrintable(printed.isOk() ? QString() : printed.failure().description()));
        QCOMPARE(printed.value(), true);
        // The producer is asked for the paper the queue really uses.
        QCOMPARE(asked.size(), 1);
        QVERIFY(qAbs(asked.first().size.width() - paperPoints.width()) < 1.0);
        QVERIFY(qAbs(asked.first().size.height() - paperPoints.height()) < 1.0);

        const QStringList files = CupsTestQueues::printedFiles(queue);
        QCOMPARE(files.size(), 1);
        QCOMPARE(CupsTestQueues::pageCountOf(files.first()), 3);
        QVERIFY(CupsTestQueues::textOf(files.first()).contains(u"Ticket 4711 page 3"_s));
    }

    void withoutDynamicLayoutTheProposedFormatIsAsked()
    {
        CupsPrintingService service;
        QList<PageFormat> asked;
        DirectPrintJob job =
            jobFor(CupsTestQueues::letter, CupsTestQueues::makePdf(1, u"x"_s), &asked);
        job.dynamicLayout = false;
        const auto printed = waitForTask(service.directPrint(std::move(job)));
        QVERIFY(printed.isOk());
        QCOMPARE(asked, QList<PageFormat>{PageFormat::a4(2.0)});
    }

    void errorsCarryTheSchedulersOwnText_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::newRow("unknown printer") << u"QuelmoraNoSuchQueue"_s;
        QTest::newRow("queue refusing jobs") << CupsTestQueues::rejecting;
    }

    void errorsCarryTheSchedulersOwnText()
    {
        QFETCH(QString, queue);
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"refused"_s);
        CupsPrintingService service;
        const auto printed = waitForTask(service.directPrint(jobFor(queue, pdf)));
        QVERIFY(!printed.isOk());

        // lp says the same, after its own name.
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(pdf);
        file.close();
        QString lpError;
        QVERIFY(CupsTestQueues::runTool(u"lp"_s, {u"-d"_s, queue, file.fileName()}, &lpError) != 0);
        QVERIFY2(!printed.failure().description().isEmpty(), "no error text");
        QVERIFY2(
            lpError.contains(printed.failure().description()),
            qPrintable(u"lp: %1 / service: %2"_s.arg(lpError, printed.failure().description())));
        QVERIFY(CupsTestQueues::printedFiles(CupsTestQueues::rejecting).isEmpty());
    }

    void printerStatusIsTheSchedulersView_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("accepting");
        QTest::addColumn<QString>("reason");
        QTest::newRow("idle") << CupsTestQueues::a4 << int(PrinterStatus::State::Idle) << true
                              << QString();
        QTest::newRow("paused") << CupsTestQueues::paused << int(PrinterStatus::State::Stopped)
                                << true << u"paused"_s;
        QTest::newRow("refusing jobs")
            << CupsTestQueues::rejecting << int(PrinterStatus::State::Idle) << false << QString();
    }

    void printerStatusIsTheSchedulersView()
    {
        QFETCH(QString, queue);
        QFETCH(int, state);
        QFETCH(bool, accepting);
        QFETCH(QString, reason);
        CupsPrintingService service;
        const auto status = waitForTask(service.printerStatus(queue));
        QVERIFY2(status.isOk(),
                 qPrintable(status.isOk() ? QString() : status.failure().description()));
        QCOMPARE(int(status.value().state), state);
        QCOMPARE(status.value().acceptingJobs, accepting);
        if (reason.isEmpty())
            QVERIFY2(status.value().reasons.isEmpty(),
                     qPrintable(status.value().reasons.join(u',')));
        else
            QVERIFY2(status.value().reasons.contains(reason),
                     qPrintable(status.value().reasons.join(u',')));
    }

    // A page that closes leaves its status query running; its answer comes after the service.
    void aStatusAnsweredAfterTheServiceHasGoneIsHarmless()
    {
        auto service = std::make_unique<CupsPrintingService>();
        // Lets every later status answer note the queue's configuration time in the cache.
        QVERIFY(waitForTask(service->defaultPaper(CupsTestQueues::a4)).isOk());
        auto asking = service->printerStatus(CupsTestQueues::a4);
        service.reset();
        QTRY_VERIFY(asking.isReady());
        QVERIFY(waitForTask(std::move(asking)).isOk());
    }

    // A restart takes the service down while a step waits for the scheduler: the step ends
    // with a failure that says so, and touches nothing of the gone service.
    void aStepCutByTheServicesEndSaysSo_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::newRow("while the queue's settings are looked up") << u"settings"_s;
        QTest::newRow("while the job is created") << u"creation"_s;
        QTest::newRow("while the document is sent") << u"sending"_s;
    }

    void aStepCutByTheServicesEndSaysSo()
    {
        QFETCH(QString, cut);
        auto service = std::make_unique<CupsPrintingService>();
        if (cut != u"settings")
            QVERIFY(waitForTask(service->defaultPaper(CupsTestQueues::paused)).isOk());
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"cut"_s);
        std::optional<QCoro::Task<Result<void, PrintFailure>>> step;
        if (cut == u"sending") {
            const auto created =
                waitForTask(service->createJob(jobFor(CupsTestQueues::paused, pdf)));
            QVERIFY(created.isOk());
            step = service->sendDocument(created.value());
        } else {
            step = voidOf(service->createJob(jobFor(CupsTestQueues::paused, pdf)));
        }
        QVERIFY(!step->isReady());
        service.reset();
        const auto ended = waitForTask(std::move(*step));
        cancelPausedJobs();
        QVERIFY(!ended.isOk());
        QCOMPARE(ended.failure().description(), u"the printing service has ended"_s);
    }

    void printerStatusOfAnUnknownQueueFails()
    {
        CupsPrintingService service;
        const auto status = waitForTask(service.printerStatus(u"QuelmoraNoSuchQueue"_s));
        QVERIFY(!status.isOk());
        QVERIFY(!status.failure().description().isEmpty());
    }

    void aPausedQueueKeepsTheJobAndTheWatchEndsAsNotPrinted()
    {
        CupsPrintingService service;
        service.setJobPollInterval(50ms);
        service.setJobWatchLimit(1500ms);
        const auto printed = waitForTask(service.directPrint(
            jobFor(CupsTestQueues::paused, CupsTestQueues::makePdf(1, u"Paused ticket"_s))));
        QVERIFY(printed.isOk());
        QCOMPARE(printed.value(), false);

        // The job waits in its queue and prints once the queue resumes.
        QCOMPARE(queuedJobCount(CupsTestQueues::paused), 1);
        QCOMPARE(CupsTestQueues::runTool(u"cupsenable"_s, {CupsTestQueues::paused}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(CupsTestQueues::printedFiles(CupsTestQueues::paused).size(), 1,
                                  30000);
        QCOMPARE(CupsTestQueues::runTool(u"cupsdisable"_s, {CupsTestQueues::paused}), 0);
        QVERIFY(CupsTestQueues::textOf(CupsTestQueues::printedFiles(CupsTestQueues::paused).first())
                    .contains(u"Paused ticket"_s));
    }

    // Watching jobs that do not end holds no worker thread: more of them than the service has
    // threads still leave room for other prints, and cancelling them ends each as not printed.
    void watchedJobsHoldNoThreadAndCancelledJobsEndAsNotPrinted()
    {
        CupsPrintingService service;
        service.setJobPollInterval(50ms);
        service.setJobWatchLimit(10min);
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"waiting"_s);
        QList<std::shared_ptr<PendingPrint>> waiting;
        for (int i = 0; i < 8; ++i) {
            waiting.append(std::make_shared<PendingPrint>());
            runPrint(service, jobFor(CupsTestQueues::paused, pdf), waiting.last());
        }
        QTRY_VERIFY_WITH_TIMEOUT(queuedJobCount(CupsTestQueues::paused) == 8, 30000);

        auto other = std::make_shared<PendingPrint>();
        runPrint(service, jobFor(CupsTestQueues::a4, pdf), other);
        QTRY_VERIFY_WITH_TIMEOUT(other->outcome.has_value(), 30000);
        QVERIFY(other->outcome->isOk());
        QCOMPARE(other->outcome->value(), true);
        for (const auto &print : waiting)
            QVERIFY(!print->outcome.has_value());

        QCOMPARE(CupsTestQueues::runTool(u"cancel"_s, {u"-a"_s, CupsTestQueues::paused}), 0);
        for (const auto &print : waiting) {
            QTRY_VERIFY_WITH_TIMEOUT(print->outcome.has_value(), 30000);
            QVERIFY(print->outcome->isOk());
            QCOMPARE(print->outcome->value(), false);
        }
    }

    void severalPrintsRunAtOnce()
    {
        CupsPrintingService service;
        service.setJobPollInterval(50ms);
        QList<std::shared_ptr<PendingPrint>> prints;
        for (int i = 1; i <= 5; ++i) {
            prints.append(std::make_shared<PendingPrint>());
            runPrint(service,
                     jobFor(CupsTestQueues::a4, CupsTestQueues::makePdf(1, u"Order %1"_s.arg(i))),
                     prints.last());
        }
        for (const auto &print : prints) {
            QTRY_VERIFY_WITH_TIMEOUT(print->outcome.has_value(), 60000);
            QVERIFY(print->outcome->isOk() && print->outcome->value());
        }
        QString allText;
        const QStringList files = CupsTestQueues::printedFiles(CupsTestQueues::a4);
        QCOMPARE(files.size(), 5);
        for (const QString &file : files)
            allText += CupsTestQueues::textOf(file);
        for (int i = 1; i <= 5; ++i)
            QVERIFY(allText.contains(u"Order %1 page 1"_s.arg(i)));
    }

    void aProducerFailureIsReportedAndNothingIsQueued()
    {
        CupsPrintingService service;
        DirectPrintJob job = jobFor(CupsTestQueues::a4, {});
        job.producer = [](PageFormat) -> QCoro::Task<Result<QByteArray, PrintFailure>> {
            co_return PrintFailure(u"document could not be built"_s);
        };
        const auto printed = waitForTask(service.directPrint(std::move(job)));
        QVERIFY(!printed.isOk());
        QCOMPARE(printed.failure().description(), u"document could not be built"_s);
        QCOMPARE(queuedJobCount(CupsTestQueues::a4), 0);
    }

    void withoutSchedulerListingAndPrintingFail()
    {
        const QByteArray server = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", QDir::temp().filePath(u"quelmora-no-scheduler.sock"_s).toUtf8());
        // A new service has new worker threads, which read the setting afresh.
        auto service = std::make_unique<CupsPrintingService>();
        const auto printers = waitForTask(service->listPrinters());
        const auto printed = waitForTask(
            service->directPrint(jobFor(CupsTestQueues::a4, CupsTestQueues::makePdf(1, u"x"_s))));
        service.reset();
        qputenv("CUPS_SERVER", server);

        QVERIFY(!printers.isOk());
        QVERIFY(!printers.failure().description().isEmpty());
        QVERIFY(!printed.isOk());
        QVERIFY(!printed.failure().description().isEmpty());
    }

    // The printer's settings are asked once: a second print on the queue goes straight to
    // its job, and each queue has settings of its own.
    void aSecondPrintOnAQueueMakesNoSettingsLookUp()
    {
        CupsPrintingService service;
        QList<PageFormat> asked;
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"kept"_s);
        for (int i = 0; i < 2; ++i) {
            const auto submitted = handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked));
            QVERIFY(submitted.isOk());
        }
        QCOMPARE(service.settingsLookupCount(), 1);
        const auto paper = waitForTask(service.defaultPaper(CupsTestQueues::letter));
        QVERIFY(paper.isOk() && paper.value());
        QCOMPARE(service.settingsLookupCount(), 2);
        cancelPausedJobs();

        QCOMPARE(asked.size(), 2);
        for (const PageFormat &format : asked)
            QVERIFY(qAbs(format.size.width() - 595.28) < 1.0);
        QVERIFY(qAbs(paper.value()->size.width() - 612) < 1.0);
    }

    void aChangedDefaultPaperIsSeenAfterTheRefresh_data()
    {
        QTest::addColumn<bool>("toldByStatus");
        QTest::newRow("a status shows the queue changed") << true;
        QTest::newRow("the settings grew old") << false;
    }

    void aChangedDefaultPaperIsSeenAfterTheRefresh()
    {
        QFETCH(bool, toldByStatus);
        const auto maximumAge = 1500ms;
        CupsPrintingService service;
        if (!toldByStatus)
            service.setSettingsMaximumAge(maximumAge);
        QList<PageFormat> asked;
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"paper"_s);
        QVERIFY(handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked)).isOk());
        QElapsedTimer sinceLookUp;
        sinceLookUp.start();
        const PaperRestorer restorer;
        QCOMPARE(setPausedQueuePaper(u"na_letter_8.5x11in"_s), 0);

        if (toldByStatus) {
            // Until the scheduler is heard from, the kept paper is used.
            QVERIFY(handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked)).isOk());
            QCOMPARE(service.settingsLookupCount(), 1);
            QVERIFY(waitForTask(service.printerStatus(CupsTestQueues::paused)).isOk());
        } else {
            QTest::qWait(int(maximumAge.count() - sinceLookUp.elapsed()) + 100);
        }
        QVERIFY(handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked)).isOk());
        cancelPausedJobs();

        QCOMPARE(service.settingsLookupCount(), 2);
        QVERIFY(qAbs(asked.first().size.width() - 595.28) < 1.0);
        QVERIFY2(qAbs(asked.last().size.width() - 612) < 1.0,
                 qPrintable(QString::number(asked.last().size.width())));
    }

    // The display pages ask every printer's status at each poll: that alone must not make the
    // next print look the printer up again.
    void aStatusOfAnUnchangedQueueKeepsItsSettings()
    {
        // The queue's configuration is given a known time, and the look-up comes in a later
        // second: the scheduler's times are whole seconds.
        const PaperRestorer restorer;
        QCOMPARE(setPausedQueuePaper(u"iso_a4_210x297mm"_s), 0);
        const qint64 changedBy = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > changedBy);

        CupsPrintingService service;
        QList<PageFormat> asked;
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"unchanged"_s);
        QVERIFY(handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked)).isOk());
        QVERIFY(waitForTask(service.printerStatus(CupsTestQueues::paused)).isOk());
        QVERIFY(handOver(service, jobFor(CupsTestQueues::paused, pdf, &asked)).isOk());
        cancelPausedJobs();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(service.settingsLookupCount(), 1);
    }

    // A print the scheduler refused may come from a changed printer: the next one asks again.
    void aRefusedPrintLooksThePrinterUpAgain()
    {
        CupsPrintingService service;
        const QByteArray pdf = CupsTestQueues::makePdf(1, u"refused"_s);
        for (int i = 0; i < 2; ++i)
            QVERIFY(!handOver(service, jobFor(CupsTestQueues::rejecting, pdf)).isOk());
        QCOMPARE(service.settingsLookupCount(), 2);
    }

private:
    // Puts the paused queue's default paper back to A4, whatever the test did.
    struct PaperRestorer
    {
        ~PaperRestorer() { setPausedQueuePaper(u"iso_a4_210x297mm"_s); }
    };

    static int setPausedQueuePaper(const QString &media)
    {
        return CupsTestQueues::runTool(
            u"lpadmin"_s, {u"-p"_s, CupsTestQueues::paused, u"-o"_s, u"media-default="_s + media});
    }

    static void cancelPausedJobs()
    {
        CupsTestQueues::runTool(u"cancel"_s, {u"-a"_s, CupsTestQueues::paused});
    }

    static int queuedJobCount(const QString &queue)
    {
        QProcess lpstat;
        lpstat.start(u"lpstat"_s, {u"-o"_s, queue});
        lpstat.waitForFinished(30000);
        const QString output = QString::fromUtf8(lpstat.readAllStandardOutput());
        return int(output.split(u'\n', Qt::SkipEmptyParts).size());
    }
};

QTEST_MAIN(TestCupsPrintingService)
#include "tst_cups_printing_service.moc"
