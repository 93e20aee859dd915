#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "state/log_line_list_model.h"
#include "state/mini_log_console_state.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

const QColor red = QColor::fromRgba(0xFFFF5252);
const QColor orange = QColor::fromRgba(0xFFFFAB40);
const QColor lightBlue = QColor::fromRgba(0xFF40C4FF);
const QColor white70 = QColor::fromRgba(0xB3FFFFFF);

QStringList numbered(int first, int last)
{
    QStringList lines;
    for (int i = first; i <= last; ++i)
        lines.append(u"line %1"_s.arg(i));
    return lines;
}

} // namespace

// The log console's list: the colour of each line, and snapshots applied as changes at the two
// ends so that a view keeps its place.
class TestLogLineListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourOfALine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QColor>("colour");

        QTest::newRow("error tag") << u"│ [E] printer gone"_s << red;
        QTest::newRow("error word") << u"Connection error: timed out after 15 s"_s << red;
        QTest::newRow("error word in capitals") << u"│ ⚠ ERROR 500"_s << red;
        QTest::newRow("error word inside a longer word") << u"no errors here"_s << red;
        // A warning whose text names an error: the error rule comes first.
        QTest::newRow("warning record naming an error")
            << u"│ ⚠ Error 404. Error message: Not found"_s << red;
        QTest::newRow("error before warn") << u"WARNING: error 500 from the backend"_s << red;
        QTest::newRow("error before info tag") << u"[I] error while listing"_s << red;
        QTest::newRow("warning tag") << u"│ [W] slow answer"_s << orange;
        QTest::newRow("warning word in capitals") << u"WARNING: disk almost full"_s << orange;
        QTest::newRow("warn before info") << u"warn: info follows"_s << orange;
        QTest::newRow("info before warn in the line") << u"info, then a warning"_s << orange;
        QTest::newRow("info tag") << u"│ [I] started"_s << lightBlue;
        QTest::newRow("info word inside a longer word")
            << u"Information for the operator"_s << lightBlue;
        QTest::newRow("tags are matched as written") << u"[e] [w] [i]"_s << white70;
        QTest::newRow("plain message") << u"│ 💡 Listo"_s << white70;
        QTest::newRow("border line") << u"┌───────────────────────────"_s << white70;
        QTest::newRow("divider") << u"├┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄┄"_s << white70;
        QTest::newRow("call-stack line")
            << u"│ #0   src/core/state/display_page_state.cpp:140:9 (_requestHtml)"_s << white70;
        QTest::newRow("empty line") << QString() << white70;
    }

    void colourOfALine()
    {
        QFETCH(QString, line);
        QFETCH(QColor, colour);
        QCOMPARE(LogLineListModel::colourOf(line), colour);

        // The view reads the same colour through the model.
        LogLineListModel model;
        model.setLines({line});
        QCOMPARE(model.data(model.index(0), LogLineListModel::ColourRole).value<QColor>(), colour);
        QCOMPARE(model.data(model.index(0), LogLineListModel::TextRole).toString(), line);
    }

    void snapshotsShiftTheEnds_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("removedAtFront");
        QTest::addColumn<int>("insertedAtEnd");

        QTest::newRow("first lines") << QStringList() << numbered(1, 5) << 0 << 5;
        QTest::newRow("lines added") << numbered(1, 5) << numbered(1, 8) << 0 << 3;
        QTest::newRow("cap reached: oldest dropped")
            << numbered(1, 10) << numbered(4, 13) << 3 << 3;
        QTest::newRow("unchanged") << numbered(1, 4) << numbered(1, 4) << 0 << 0;
        QTest::newRow("emptied") << numbered(1, 4) << QStringList() << 4 << 0;
        // A record's box repeats the same border lines: the shift must still be found.
        const QStringList box{u"┌──"_s, u"│ a"_s, u"└──"_s};
        QTest::newRow("repeated records") << box + box + box << box + box + box + box << 0 << 3;
        QTest::newRow("repeated records at the cap")
            << QStringList{u"first"_s} + box + box << box + box + box << 1 << 3;
    }

    void snapshotsShiftTheEnds()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, removedAtFront);
        QFETCH(int, insertedAtEnd);

        LogLineListModel model;
        model.setLines(before);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        model.setLines(after);

        QCOMPARE(model.lines(), after);
        QCOMPARE(model.rowCount(), after.size());
        for (int row = 0; row < after.size(); ++row)
            QCOMPARE(model.data(model.index(row), LogLineListModel::TextRole).toString(),
                     after.at(row));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), removedAtFront > 0 ? 1 : 0);
        if (removedAtFront > 0) {
            QCOMPARE(removed.first().at(1).toInt(), 0);
            QCOMPARE(removed.first().at(2).toInt(), removedAtFront - 1);
        }
        QCOMPARE(inserted.size(), insertedAtEnd > 0 ? 1 : 0);
        if (insertedAtEnd > 0) {
            QCOMPARE(inserted.first().at(1).toInt(), after.size() - insertedAtEnd);
            QCOMPARE(inserted.first().at(2).toInt(), after.size() - 1);
        }
    }

    void unrelatedSnapshotReplacesEverything()
    {
        LogLineListModel model;
        model.setLines(numbered(1, 5));
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines(numbered(20, 22));
        QCOMPARE(model.lines(), numbered(20, 22));
        QCOMPARE(model.rowCount(), 3);
    }

    void fullBufferShiftsByOneRecord()
    {
        QStringList lines = numbered(1, 1000);
        LogLineListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLines(lines);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        for (int record = 0; record < 5; ++record) {
            lines = lines.mid(4) + numbered(1001 + 4 * record, 1004 + 4 * record);
            model.setLines(lines);
            QCOMPARE(model.lines(), lines);
        }
        QCOMPARE(resets.size(), 0);
    }

    // The console's list over a real log, as the program feeds it: filled record by record past
    // the log's cap, cleared by the operator, filled again; always at its two ends.
    void followsALogPastItsCapAndAClear()
    {
        auto output = std::make_shared<MemoryLogOutput>();
        Logger log(LogRecordFormatter(false), {output});
        MiniLogConsoleState console(*output);
        LogLineListModel &model = *console.lines();
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        for (int record = 1; record <= 300; ++record)
            log.warning(u"registro %1"_s.arg(record));
        QTRY_COMPARE(model.lines(), output->logLines());
        QCOMPARE(model.rowCount(), int(MemoryLogOutput::maxLines));
        const auto messageLines = [&model](const QString &message) {
            return std::count_if(model.lines().cbegin(), model.lines().cend(),
                                 [&](const QString &line) { return line.endsWith(message); });
        };
        // The oldest records went from the front as the cap was passed.
        QCOMPARE(messageLines(u" registro 1"_s), 0);
        QCOMPARE(messageLines(u" registro 300"_s), 1);

        console.clear();
        QCOMPARE(model.rowCount(), 0);
        log.warning(u"después de limpiar"_s);
        QTRY_COMPARE(model.lines(), output->logLines());
        QCOMPARE(model.lines().filter(u"registro"_s), QStringList());
        QCOMPARE(messageLines(u" después de limpiar"_s), 1);
        QCOMPARE(resets.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestLogLineListModel)
#include "tst_log_line_list_model.moc"
