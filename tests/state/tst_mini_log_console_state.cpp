#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "state/mini_log_console_state.h"
#include "state/screen_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;

// The log console's state over a memory log of its own, fed by a real logger. Scrolls are
// observed as the requests the state makes to its view; frames are told by the test.
class TestMiniLogConsoleState : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<MemoryLogOutput> m_output;
    std::unique_ptr<Logger> m_logger;

    // Logs one record and waits until its snapshot has been delivered to every listener.
    QStringList logRecord(const QString &message)
    {
        QSignalSpy snapshots(m_output.get(), &MemoryLogOutput::logStream);
        m_logger->warning(message);
        if (!snapshots.wait(5000))
            return {};
        return snapshots.first().first().toStringList();
    }

private Q_SLOTS:
    void init()
    {
        m_output = std::make_shared<MemoryLogOutput>();
        m_logger = std::make_unique<Logger>(LogRecordFormatter(true),
                                            std::vector<std::shared_ptr<LogOutput>>{m_output});
    }

    void cleanup()
    {
        m_logger.reset();
        m_output.reset();
    }

    void aNewPanelHoldsTheStoredLinesCollapsed()
    {
        logRecord(u"primero"_s);
        logRecord(u"segundo"_s);
        MiniLogConsoleState console(*m_output);
        QAbstractItemModelTester tester(console.lines(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QVERIFY(console.collapsed());
        QVERIFY(console.autoScroll());
        QCOMPARE(console.panelHeight(), 26);
        QCOMPARE(console.toggleToolTip(), u"Mostrar consola"_s);
        QCOMPARE(console.toggleIcon(), u"expand_less"_s);
        QCOMPARE(console.lines()->lines(), m_output->logLines());
        // The lines without their colour sequences, both records in order.
        const QString all = console.lines()->lines().join(u'\n');
        QVERIFY(!all.contains(u'\x1B'));
        QVERIFY(all.indexOf(u"primero"_s) >= 0);
        QVERIFY(all.indexOf(u"primero"_s) < all.indexOf(u"segundo"_s));

        console.toggleCollapsed();
        QVERIFY(!console.collapsed());
        QCOMPARE(console.panelHeight(), 180);
        QCOMPARE(console.toggleToolTip(), u"Ocultar consola"_s);
        QCOMPARE(console.toggleIcon(), u"expand_more"_s);
        QCOMPARE(console.lines()->lines(), m_output->logLines());
    }

    void whileCollapsedLinesChangeButNothingScrolls()
    {
        MiniLogConsoleState console(*m_output);
        QSignalSpy scrolls(&console, &MiniLogConsoleState::scrollToEndRequested);

        const QStringList snapshot = logRecord(u"mientras está cerrada"_s);
        QVERIFY(!snapshot.isEmpty());
        QCOMPARE(console.lines()->lines(), snapshot);
        QVERIFY(!console.scrollPending());
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 0);

        // Expanding shows the list where it is, without scrolling.
        console.toggleCollapsed();
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 0);

        // The next snapshot scrolls, once the frame that shows its lines has been drawn.
        logRecord(u"con la consola abierta"_s);
        QVERIFY(console.scrollPending());
        QCOMPARE(scrolls.size(), 0);
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 1);
        QVERIFY(!console.scrollPending());
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 1);
    }

    void collapsingDropsAScrollWaitingForItsFrame()
    {
        MiniLogConsoleState console(*m_output);
        console.toggleCollapsed();
        QSignalSpy scrolls(&console, &MiniLogConsoleState::scrollToEndRequested);
        logRecord(u"uno"_s);
        QVERIFY(console.scrollPending());
        console.toggleCollapsed();
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 0);
    }

    void autoscrollOffKeepsTheView()
    {
        logRecord(u"antes"_s);
        MiniLogConsoleState console(*m_output);
        console.toggleCollapsed();
        console.setAutoScroll(false);
        QSignalSpy scrolls(&console, &MiniLogConsoleState::scrollToEndRequested);
        QSignalSpy resets(console.lines(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(console.lines(), &QAbstractItemModel::rowsInserted);
        const int before = console.lines()->rowCount();

        const QStringList snapshot = logRecord(u"después"_s);
        console.frameDrawn();
        QCOMPARE(console.lines()->lines(), snapshot);
        QVERIFY(!console.scrollPending());
        QCOMPARE(scrolls.size(), 0);
        // The new lines are added at the end; the rows above stay, and with them the view.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), before);
    }

    void turningAutoscrollOnScrollsAtOnce()
    {
        MiniLogConsoleState console(*m_output);
        QSignalSpy scrolls(&console, &MiniLogConsoleState::scrollToEndRequested);
        QSignalSpy changes(&console, &MiniLogConsoleState::autoScrollChanged);

        // Collapsed: there is no list on screen to scroll.
        console.setAutoScroll(false);
        console.setAutoScroll(true);
        QCOMPARE(scrolls.size(), 0);
        QCOMPARE(changes.size(), 2);

        console.toggleCollapsed();
        console.setAutoScroll(false);
        QCOMPARE(scrolls.size(), 0);
        console.setAutoScroll(true);
        QCOMPARE(scrolls.size(), 1);
        QVERIFY(!console.scrollPending());
    }

    void turningAutoscrollOffDropsAScrollWaitingForItsFrame()
    {
        MiniLogConsoleState console(*m_output);
        console.toggleCollapsed();
        QSignalSpy scrolls(&console, &MiniLogConsoleState::scrollToEndRequested);
        logRecord(u"uno"_s);
        QVERIFY(console.scrollPending());
        console.setAutoScroll(false);
        console.frameDrawn();
        QCOMPARE(scrolls.size(), 0);
    }

    void clearingLeavesOnlyTheNextRecord()
    {
        logRecord(u"viejo uno"_s);
        logRecord(u"viejo dos"_s);
        MiniLogConsoleState console(*m_output);
        console.toggleCollapsed();
        QSignalSpy snapshots(m_output.get(), &MemoryLogOutput::logStream);

        console.clear();
        QCOMPARE(console.lines()->rowCount(), 0);
        QVERIFY(m_output->logLines().isEmpty());
        // No snapshot follows the clearing: the list stays empty.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(snapshots.size(), 0);
        QCOMPARE(console.lines()->rowCount(), 0);

        const QStringList next = logRecord(u"nuevo"_s);
        QCOMPARE(console.lines()->lines(), next);
        const QString shown = next.join(u'\n');
        QVERIFY(shown.contains(u"nuevo"_s));
        QVERIFY(!shown.contains(u"viejo"_s));
        // One record: its top border starts the list and its bottom border ends it.
        QVERIFY(next.first().startsWith(u'\u250C'));
        QVERIFY(next.last().startsWith(u'\u2514'));
        const auto topBorders = std::count_if(next.cbegin(), next.cend(), [](const QString &line) {
            return line.startsWith(u'\u250C');
        });
        QCOMPARE(int(topBorders), 1);
    }

    void aSnapshotAfterTheScreenIsGoneIsIgnored()
    {
        ScreenState screen;
        MiniLogConsoleState console(*m_output, &screen);
        logRecord(u"visible"_s);
        const QStringList shown = console.lines()->lines();

        // Marked as gone, as a replaced home screen is until the event loop deletes it.
        screen.dispose();
        QSignalSpy snapshots(m_output.get(), &MemoryLogOutput::logStream);
        m_logger->warning(u"tarde"_s);
        // Deleting the screen here would take the console with it; only the snapshot may run.
        QCoreApplication::sendPostedEvents(m_output.get(), QEvent::MetaCall);
        QCOMPARE(snapshots.size(), 1);
        QCOMPARE(console.lines()->lines(), shown);
    }
};

QTEST_GUILESS_MAIN(TestMiniLogConsoleState)
#include "tst_mini_log_console_state.moc"
