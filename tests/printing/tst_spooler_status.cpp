#include "printing/job_watch.h"
#include "printing/spooler_status.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;
using namespace quelmora::SpoolerStatus;

Q_DECLARE_METATYPE(PrintJobState)
Q_DECLARE_METATYPE(JobVerdict)

// Windows' spooler status bits read as the rest of the program reads a printer and a job.
class TestSpoolerStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsThePrinter_data()
    {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<quint32>("attributes");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("reasons");
        const int idle = int(PrinterStatus::State::Idle);
        const int processing = int(PrinterStatus::State::Processing);
        const int stopped = int(PrinterStatus::State::Stopped);
        QTest::newRow("ready") << 0u << 0u << idle << QStringList();
        QTest::newRow("printing") << quint32(PrinterPrinting) << 0u << processing << QStringList();
        QTest::newRow("paused") << quint32(PrinterPaused) << 0u << stopped
                                << QStringList{u"paused"_s};
        QTest::newRow("out of paper while printing")
            << quint32(PrinterPaperOut | PrinterPrinting) << 0u << stopped
            << QStringList{u"media-empty-error"_s};
        QTest::newRow("offline") << quint32(PrinterOffline) << 0u << idle
                                 << QStringList{u"offline-report"_s};
        QTest::newRow("used offline by the operator")
            << 0u << quint32(AttributeWorkOffline) << idle << QStringList{u"offline-report"_s};
        QTest::newRow("offline twice over")
            << quint32(PrinterOffline | PrinterNotAvailable) << quint32(AttributeWorkOffline)
            << idle << QStringList{u"offline-report"_s};
        QTest::newRow("error without detail")
            << quint32(PrinterError) << 0u << stopped << QStringList{u"other-error"_s};
        QTest::newRow("jammed and door open")
            << quint32(PrinterPaperJam | PrinterDoorOpen | PrinterError) << 0u << stopped
            << QStringList{u"media-jam-error"_s, u"door-open-error"_s, u"other-error"_s};
    }

    void readsThePrinter()
    {
        QFETCH(quint32, status);
        QFETCH(quint32, attributes);
        QFETCH(int, state);
        QFETCH(QStringList, reasons);
        const PrinterStatus read = printerStatus(status, attributes);
        QCOMPARE(int(read.state), state);
        QCOMPARE(read.reasons, reasons);
        // The spooler has no words of its own, and a paused printer still takes jobs.
        QVERIFY(read.message.isEmpty());
        QVERIFY(read.acceptingJobs);
    }

    void readsAJob_data()
    {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<PrintJobState>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<JobVerdict>("verdict");
        const auto waiting = JobVerdict::Waiting;
        QTest::newRow("waiting") << 0u << PrintJobState::Queued << QStringList() << waiting;
        QTest::newRow("still being written") << quint32(JobSpooling) << PrintJobState::Queued
                                             << QStringList{u"job-incoming"_s} << waiting;
        QTest::newRow("held") << quint32(JobPaused) << PrintJobState::Queued
                              << QStringList{u"job-suspended"_s} << waiting;
        QTest::newRow("printing") << quint32(JobPrinting) << PrintJobState::Processing
                                  << QStringList{u"job-printing"_s} << waiting;
        QTest::newRow("restarted")
            << quint32(JobRestart) << PrintJobState::Processing << QStringList() << waiting;
        QTest::newRow("stopped with its printer out of paper")
            << quint32(JobPrinting | JobError | JobPaperOut) << PrintJobState::Stopped
            << QStringList{u"job-printing"_s, u"resources-are-not-ready"_s, u"printer-stopped"_s}
            << waiting;
        QTest::newRow("printer offline") << quint32(JobOffline) << PrintJobState::Stopped
                                         << QStringList{u"printer-stopped"_s} << waiting;
        QTest::newRow("an error, nobody's in particular")
            << quint32(JobError) << PrintJobState::Stopped << QStringList{u"printer-stopped"_s}
            << waiting;
        QTest::newRow("printer needs a person")
            << quint32(JobUserIntervention | JobOffline) << PrintJobState::Stopped
            << QStringList{u"printer-stopped"_s} << waiting;
        QTest::newRow("printed") << quint32(JobPrinted) << PrintJobState::Completed << QStringList()
                                 << JobVerdict::Printed;
        QTest::newRow("printed, being removed")
            << quint32(JobPrinted | JobDeleting) << PrintJobState::Completed << QStringList()
            << JobVerdict::Printed;
        QTest::newRow("sent to the printer") << quint32(JobComplete) << PrintJobState::Completed
                                             << QStringList() << JobVerdict::Printed;
        QTest::newRow("deleted while printing")
            << quint32(JobDeleting | JobPrinting) << PrintJobState::Cancelled << QStringList()
            << JobVerdict::Cancelled;
        QTest::newRow("deleted") << quint32(JobDeleted) << PrintJobState::Cancelled << QStringList()
                                 << JobVerdict::Cancelled;
        QTest::newRow("refused by the driver")
            << quint32(JobBlockedDevq) << PrintJobState::Stopped
            << QStringList{u"document-unprintable-error"_s} << JobVerdict::Failed;
        QTest::newRow("refused by the driver while its printer is offline")
            << quint32(JobBlockedDevq | JobOffline) << PrintJobState::Stopped
            << QStringList{u"document-unprintable-error"_s, u"printer-stopped"_s}
            << JobVerdict::Failed;
    }

    // The state, the reasons, and what they mean for whoever handed the job over: only a job
    // its driver cannot print fails; a job stopped with its printer waits for it.
    void readsAJob()
    {
        QFETCH(quint32, status);
        QFETCH(PrintJobState, state);
        QFETCH(QStringList, reasons);
        QFETCH(JobVerdict, verdict);
        const JobStatus read = jobStatus(status);
        QCOMPARE(read.state, state);
        QCOMPARE(read.reasons, reasons);
        QVERIFY(read.message.isEmpty());
        QCOMPARE(verdictOn(read), verdict);
    }

    void judgesAJobThatLeftTheQueue_data()
    {
        QTest::addColumn<std::optional<quint32>>("lastSeen");
        QTest::addColumn<PrintJobState>("state");
        QTest::newRow("never seen in this run")
            << std::optional<quint32>() << PrintJobState::Unknown;
        QTest::newRow("last seen printing")
            << std::optional<quint32>(JobPrinting) << PrintJobState::Completed;
        QTest::newRow("last seen waiting")
            << std::optional<quint32>(0u) << PrintJobState::Completed;
        QTest::newRow("last seen printed and removed")
            << std::optional<quint32>(JobPrinted | JobDeleting) << PrintJobState::Completed;
        QTest::newRow("last seen being deleted")
            << std::optional<quint32>(JobDeleting) << PrintJobState::Cancelled;
    }

    void judgesAJobThatLeftTheQueue()
    {
        QFETCH(std::optional<quint32>, lastSeen);
        QFETCH(PrintJobState, state);
        QCOMPARE(vanishedJobState(lastSeen), state);
    }
};

QTEST_GUILESS_MAIN(TestSpoolerStatus)
#include "tst_spooler_status.moc"
