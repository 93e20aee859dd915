#include "stores/memory_credential_store.h"
#include "stores/remembered_keys.h"

#include "task_wait.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

const QString name = RememberedKeys::savedPassword;

} // namespace

class TestMemoryCredentialStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip()
    {
        MemoryCredentialStore store;
        QVERIFY(!waitForTask(store.read(name)).has_value());
        QVERIFY(waitForTask(store.write(name, u"s3cret"_s)));
        QCOMPARE(waitForTask(store.read(name)), std::optional<QString>(u"s3cret"_s));
        QVERIFY(waitForTask(store.write(name, u"other"_s)));
        QCOMPARE(waitForTask(store.read(name)), std::optional<QString>(u"other"_s));
        QVERIFY(waitForTask(store.remove(name)));
        QVERIFY(!waitForTask(store.read(name)).has_value());
        QVERIFY(waitForTask(store.remove(name)));
    }

    void failingReadsYieldNone()
    {
        MemoryCredentialStore store;
        QVERIFY(waitForTask(store.write(name, u"s3cret"_s)));
        store.setFailReads(true);
        QVERIFY(!waitForTask(store.read(name)).has_value());
        QVERIFY(store.contains(name));
        store.setFailReads(false);
        QCOMPARE(waitForTask(store.read(name)), std::optional<QString>(u"s3cret"_s));
    }

    void failingWritesChangeNothing()
    {
        MemoryCredentialStore store;
        QVERIFY(waitForTask(store.write(name, u"kept"_s)));
        store.setFailWrites(true);
        QVERIFY(!waitForTask(store.write(name, u"lost"_s)));
        QVERIFY(!waitForTask(store.remove(name)));
        QCOMPARE(waitForTask(store.read(name)), std::optional<QString>(u"kept"_s));
    }
};

QTEST_GUILESS_MAIN(TestMemoryCredentialStore)
#include "tst_memory_credential_store.moc"
