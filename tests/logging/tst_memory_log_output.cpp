#include "logging/memory_log_output.h"

#include <QSignalSpy>
#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

QStringList numbered(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(prefix + QString::number(i));
    return lines;
}

} // namespace

class TestMemoryLogOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesColourSequences_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");

        QTest::newRow("coloured record line")
            << u"\x1B[38;5;196m│ ⛔ Connection error: timed out\x1B[0m"_s
            << u"│ ⛔ Connection error: timed out"_s;
        QTest::newRow("other sequences") << u"a\x1B[1;31mb\x1B[Kc\x1B[mD"_s << u"abcD"_s;
        QTest::newRow("plain") << u"│ 🐛 sin color"_s << u"│ 🐛 sin color"_s;
        QTest::newRow("escape without bracket kept") << u"a\x1B]b"_s << u"a\x1B]b"_s;
        QTest::newRow("unfinished sequence kept") << u"a\x1B[38;5"_s << u"a\x1B[38;5"_s;
    }

    void removesColourSequences()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        MemoryLogOutput output;
        output.write({line});
        QCOMPARE(output.logLines(), QStringList{expected});
    }

    void capsLinesOncePerRecord_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("recordLines");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("998 + 5 drops the three oldest")
            << 998 << 5 << numbered(u"old "_s, 998).mid(3) + numbered(u"new "_s, 5);
        QTest::newRow("995 + 5 fills up exactly")
            << 995 << 5 << numbered(u"old "_s, 995) + numbered(u"new "_s, 5);
        QTest::newRow("full + 1") << 1000 << 1
                                  << numbered(u"old "_s, 1000).mid(1) + numbered(u"new "_s, 1);
        QTest::newRow("one record larger than the cap keeps its last lines")
            << 10 << 1005 << numbered(u"new "_s, 1005).mid(5);
    }

    void capsLinesOncePerRecord()
    {
        QFETCH(int, stored);
        QFETCH(int, recordLines);
        QFETCH(QStringList, expected);

        MemoryLogOutput output;
        QSignalSpy snapshots(&output, &MemoryLogOutput::logStream);
        output.write(numbered(u"old "_s, stored));
        output.write(numbered(u"new "_s, recordLines));

        QCOMPARE(output.logLines(), expected);
        QTRY_COMPARE(snapshots.size(), 2);
        QCOMPARE(snapshots.at(1).at(0).toStringList(), expected);
    }

    void snapshotIsDeliveredAfterTheCallReturns()
    {
        MemoryLogOutput output;
        QStringList received;
        connect(&output, &MemoryLogOutput::logStream, this,
                [&received](const QStringList &snapshot) { received += snapshot; });
        output.write({u"a"_s});
        QVERIFY(received.isEmpty());

        // Whoever listens at delivery time gets it, even when subscribed after the record.
        QSignalSpy lateListener(&output, &MemoryLogOutput::logStream);
        QTRY_COMPARE(lateListener.size(), 1);
        QCOMPARE(received, QStringList{u"a"_s});
    }

    void snapshotsKeepTheLinesOfTheirRecord()
    {
        MemoryLogOutput output;
        QSignalSpy snapshots(&output, &MemoryLogOutput::logStream);
        output.write({u"a1"_s, u"a2"_s});
        output.write({u"b"_s});
        output.clearLogLines();
        output.write({u"c"_s});
        QVERIFY(snapshots.isEmpty());

        QTRY_COMPARE(snapshots.size(), 3);
        QCOMPARE(snapshots.at(0).at(0).toStringList(), (QStringList{u"a1"_s, u"a2"_s}));
        QCOMPARE(snapshots.at(1).at(0).toStringList(), (QStringList{u"a1"_s, u"a2"_s, u"b"_s}));
        QCOMPARE(snapshots.at(2).at(0).toStringList(), QStringList{u"c"_s});
        QCOMPARE(output.logLines(), QStringList{u"c"_s});
    }

    void deliveredSnapshotIsNotChangedByLaterRecordsOrClearing()
    {
        MemoryLogOutput output;
        QStringList kept;
        connect(&output, &MemoryLogOutput::logStream, this, [&kept](const QStringList &snapshot) {
            if (kept.isEmpty())
                kept = snapshot;
        });
        output.write({u"first"_s});
        QTRY_COMPARE(kept, QStringList{u"first"_s});
        output.write({u"second"_s});
        output.clearLogLines();
        output.write(numbered(u"x"_s, 1000));
        QCOMPARE(kept, QStringList{u"first"_s});
    }

    void clearingEmptiesTheLinesAndTheNextSnapshotHoldsOnlyTheNextRecord()
    {
        MemoryLogOutput output;
        output.write({u"old"_s});
        QSignalSpy snapshots(&output, &MemoryLogOutput::logStream);
        QTRY_COMPARE(snapshots.size(), 1);

        output.clearLogLines();
        QVERIFY(output.logLines().isEmpty());
        output.write({u"next 1"_s, u"next 2"_s});
        QTRY_COMPARE(snapshots.size(), 2);
        QCOMPARE(snapshots.at(1).at(0).toStringList(), (QStringList{u"next 1"_s, u"next 2"_s}));
    }
};

QTEST_GUILESS_MAIN(TestMemoryLogOutput)
#include "tst_memory_log_output.moc"
