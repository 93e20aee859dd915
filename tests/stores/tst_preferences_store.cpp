#include "stores/memory_preferences_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"

#include "task_wait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <limits>
#include <memory>
#include <optional>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

const QString key = u"some_key"_s;

std::unique_ptr<PreferencesStore> makeStore(const QByteArray &kind)
{
    if (kind == "settings")
        return std::make_unique<SettingsPreferencesStore>();
    return std::make_unique<MemoryPreferencesStore>();
}

void clearSettingsFile()
{
    QFile::remove(SettingsPreferencesStore::location());
}

} // namespace

// Runs the same contract over the persistent store and the in-memory one that tests use.
class TestPreferencesStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The values must land in the test's own config folder, never the user's.
        const QString configRoot =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY2(SettingsPreferencesStore::location().startsWith(configRoot + u'/'),
                 qPrintable(SettingsPreferencesStore::location()));
        QVERIFY(SettingsPreferencesStore::location().startsWith(QDir::homePath() + u'/'));
    }

    void init() { clearSettingsFile(); }
    void cleanupTestCase() { clearSettingsFile(); }

    void stringRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QString>("value");
        for (const char *kind : {"settings", "memory"}) {
            const auto row = [kind](const char *name, const QString &value) {
                QTest::addRow("%s: %s", kind, name) << QByteArray(kind) << value;
            };
            row("e-mail", u"ana@example.com"_s);
            row("printer url", u"ipp://localhost:631/printers/Cocina_2?waitjob=false"_s);
            row("comma", u"one, two"_s);
            row("leading at", u"@Variant(x)"_s);
            row("empty", QString(u""_s));
            row("looks like a number", u"7"_s);
            row("non-ASCII", u"Ñandú café 🍕"_s);
            row("spaces and newline", u"  a\nb  "_s);
            row("backslash and equals", u"a\\b=c;d"_s);
        }
    }
    void stringRoundTrip()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QString, value);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeString(key, value)));
        const auto read = waitForTask(store->readString(key));
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);
    }

    void intRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<qint64>("value");
        for (const char *kind : {"settings", "memory"}) {
            const auto row = [kind](const char *name, qint64 value) {
                QTest::addRow("%s: %s", kind, name) << QByteArray(kind) << value;
            };
            row("zero", 0);
            row("shop id", 42);
            row("negative", -3);
            row("beyond 32 bits", qint64(1) << 40);
            row("largest", std::numeric_limits<qint64>::max());
        }
    }
    void intRoundTrip()
    {
        QFETCH(QByteArray, kind);
        QFETCH(qint64, value);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeInt(key, value)));
        const auto read = waitForTask(store->readInt(key));
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);
    }

    void absentKeyReadsAsNone_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("settings") << QByteArray("settings");
        QTest::newRow("memory") << QByteArray("memory");
    }
    void absentKeyReadsAsNone()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(!waitForTask(store->readString(u"never_written"_s)).has_value());
        QVERIFY(!waitForTask(store->readInt(u"never_written"_s)).has_value());
    }

    void wrongKindReadsAsNone_data() { absentKeyReadsAsNone_data(); }
    void wrongKindReadsAsNone()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeString(u"text"_s, u"7"_s)));
        QVERIFY(waitForTask(store->writeInt(u"number"_s, 7)));
        QVERIFY(!waitForTask(store->readInt(u"text"_s)).has_value());
        QVERIFY(!waitForTask(store->readString(u"number"_s)).has_value());
    }

    void writingOneKindReplacesTheOther_data() { absentKeyReadsAsNone_data(); }
    void writingOneKindReplacesTheOther()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeInt(key, 5)));
        QVERIFY(waitForTask(store->writeString(key, u"five"_s)));
        QCOMPARE(waitForTask(store->readString(key)), std::optional<QString>(u"five"_s));
        QVERIFY(!waitForTask(store->readInt(key)).has_value());

        QVERIFY(waitForTask(store->writeInt(key, 6)));
        QCOMPARE(waitForTask(store->readInt(key)), std::optional<qint64>(6));
        QVERIFY(!waitForTask(store->readString(key)).has_value());
    }

    void overwriteKeepsTheLastValue_data() { absentKeyReadsAsNone_data(); }
    void overwriteKeepsTheLastValue()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeString(key, u"first"_s)));
        QVERIFY(waitForTask(store->writeString(key, u"second"_s)));
        QCOMPARE(waitForTask(store->readString(key)), std::optional<QString>(u"second"_s));
    }

    void removeForgetsBothKinds_data() { absentKeyReadsAsNone_data(); }
    void removeForgetsBothKinds()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->writeString(u"a"_s, u"x"_s)));
        QVERIFY(waitForTask(store->writeInt(u"b"_s, 1)));
        QVERIFY(waitForTask(store->writeString(u"kept"_s, u"y"_s)));
        QVERIFY(waitForTask(store->remove(u"a"_s)));
        QVERIFY(waitForTask(store->remove(u"b"_s)));
        QVERIFY(!waitForTask(store->readString(u"a"_s)).has_value());
        QVERIFY(!waitForTask(store->readInt(u"b"_s)).has_value());
        QCOMPARE(waitForTask(store->readString(u"kept"_s)), std::optional<QString>(u"y"_s));
    }

    void removingAnAbsentKeySucceeds_data() { absentKeyReadsAsNone_data(); }
    void removingAnAbsentKeySucceeds()
    {
        QFETCH(QByteArray, kind);
        const auto store = makeStore(kind);
        QVERIFY(waitForTask(store->remove(u"never_written"_s)));
    }

    void settingsValuesOutliveTheStore()
    {
        {
            SettingsPreferencesStore first;
            QVERIFY(waitForTask(first.writeString(RememberedKeys::savedEmail, u"ana@b.c"_s)));
            QVERIFY(waitForTask(first.writeInt(RememberedKeys::savedShopId, 12)));
        }
        // The values are on disk, not only in the process.
        QFile file(SettingsPreferencesStore::location());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY2(contents.contains("saved_email"), contents.constData());
        QVERIFY2(contents.contains("ana@b.c"), contents.constData());

        SettingsPreferencesStore second;
        QCOMPARE(waitForTask(second.readString(RememberedKeys::savedEmail)),
                 std::optional<QString>(u"ana@b.c"_s));
        QCOMPARE(waitForTask(second.readInt(RememberedKeys::savedShopId)),
                 std::optional<qint64>(12));
    }

    void displayPrinterKey()
    {
        QCOMPARE(RememberedKeys::printerDisplay(7), u"printer_display_7"_s);
        QCOMPARE(RememberedKeys::printerDisplay(1234), u"printer_display_1234"_s);
    }
};

QTEST_GUILESS_MAIN(TestPreferencesStore)
#include "tst_preferences_store.moc"
