#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"

#include "task_wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace quelmora;

using namespace Qt::StringLiterals;
using TestSupport::waitForTask;

namespace {

const QString name = RememberedKeys::savedPassword;

// A secret that cannot turn up anywhere by chance.
QString uniqueSecret(const QString &prefix)
{
    return prefix + u"-Ñandú-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Files under root whose bytes contain text in UTF-8 or UTF-16.
QStringList filesContaining(const QString &root, const QString &text)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()),
                               text.size() * qsizetype(sizeof(char16_t)));
        if (bytes.contains(text.toUtf8()) || bytes.contains(utf16))
            found << file.fileName();
    }
    return found;
}

// Asks the Secret Service directly, past QtKeychain, for what it holds under name.
QString lookUpInSecretService(const QString &service, const QString &key)
{
    QProcess lookup;
    lookup.start(u"secret-tool"_s, {u"lookup"_s, u"server"_s, service, u"user"_s, key});
    if (!lookup.waitForFinished() || lookup.exitCode() != 0)
        return {};
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

} // namespace

// Round trips through the real Secret Service that tools/with-keyring provides.
class TestKeychainCredentialStore : public QObject
{
    Q_OBJECT

private:
    KeychainCredentialStore m_store;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QFAIL("No D-Bus session bus, hence no Secret Service: run the tests through "
                  "tools/test, or this test through tools/with-keyring.");
        QCOMPARE(m_store.service(), u"quelmora-print-server"_s);
        QVERIFY2(waitForTask(m_store.remove(name)),
                 "The Secret Service does not answer: run the tests through tools/test, or this "
                 "test through tools/with-keyring.");
    }

    void cleanupTestCase()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QVERIFY(waitForTask(m_store.remove(name)));
    }

    void roundTrip()
    {
        const QString first = uniqueSecret(u"first"_s);
        QVERIFY2(waitForTask(m_store.write(name, first)),
                 "the Secret Service refused the write; is it running (tools/with-keyring)?");
        QCOMPARE(waitForTask(m_store.read(name)), std::optional<QString>(first));

        const QString second = uniqueSecret(u"second"_s);
        QVERIFY(waitForTask(m_store.write(name, second)));
        QCOMPARE(waitForTask(m_store.read(name)), std::optional<QString>(second));

        QVERIFY(waitForTask(m_store.remove(name)));
        QVERIFY(!waitForTask(m_store.read(name)).has_value());
    }

    void missingNameReadsAsNone()
    {
        QVERIFY(!waitForTask(m_store.read(u"never_written"_s)).has_value());
    }

    void removingAMissingNameSucceeds()
    {
        QVERIFY(waitForTask(m_store.remove(u"never_written"_s)));
    }

    void storesAreSeparatedByService()
    {
        KeychainCredentialStore other(u"quelmora-print-server-other"_s);
        const QString secret = uniqueSecret(u"separate"_s);
        QVERIFY(waitForTask(other.write(name, secret)));
        QVERIFY(!waitForTask(m_store.read(name)).has_value());
        QVERIFY(waitForTask(other.remove(name)));
    }

    void secretLivesInTheKeychainOnly()
    {
        const QString secret = uniqueSecret(u"kept"_s);
        QVERIFY(waitForTask(m_store.write(name, secret)));

        QCOMPARE(lookUpInSecretService(m_store.service(), name), secret);
        // QtKeychain's fallback would have written a settings file under the home folder.
        const QStringList leaks = filesContaining(QDir::homePath(), secret);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u", "_s)));

        QVERIFY(waitForTask(m_store.remove(name)));
        QVERIFY(lookUpInSecretService(m_store.service(), name).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestKeychainCredentialStore)
#include "tst_keychain_credential_store.moc"
