#include "stores/autostart_entry.h"

#include "problem_text.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

const QString program = u"/usr/bin/quelmora-print-server"_s;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// What desktop-file-validate says about a desktop entry; empty when it accepts it.
QString validationErrors(const QString &path)
{
    QProcess validator;
    validator.start(u"desktop-file-validate"_s, {path});
    if (!validator.waitForFinished(30000))
        return u"desktop-file-validate did not run"_s;
    const QString output = QString::fromUtf8(validator.readAll());
    if (validator.exitCode() != 0 || !output.isEmpty())
        return output.isEmpty() ? u"rejected"_s : output;
    return {};
}

} // namespace

// The user's XDG autostart entry: where it lives, what it says, and that its existence is the
// whole state.
class TestAutostartEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"desktop-file-validate"_s).isEmpty())
            QSKIP("desktop-file-validate (package desktop-file-utils) is not installed");
    }

    void liesInTheUsersConfigurationFolder_data()
    {
        QTest::addColumn<QString>("configHome");
        QTest::addColumn<QString>("expected");
        QTest::newRow("XDG_CONFIG_HOME unset") << QString() << u"/home/ana/.config"_s;
        QTest::newRow("XDG_CONFIG_HOME set") << u"/srv/conf"_s << u"/srv/conf"_s;
        // The XDG base directory rules say to ignore relative paths.
        QTest::newRow("XDG_CONFIG_HOME relative") << u"conf"_s << u"/home/ana/.config"_s;
    }

    void liesInTheUsersConfigurationFolder()
    {
        QFETCH(QString, configHome);
        QFETCH(QString, expected);
        QProcessEnvironment environment;
        environment.insert(u"HOME"_s, u"/home/ana"_s);
        if (!configHome.isNull())
            environment.insert(u"XDG_CONFIG_HOME"_s, configHome);
        const AutostartEntry entry = AutostartEntry::forUser(environment, program);
        QCOMPARE(entry.filePath(), expected + u"/autostart/com.quelmora.PrintServer.desktop"_s);
    }

    void createWritesAValidEntryAndRemoveTakesItAway()
    {
        QTemporaryDir config;
        const AutostartEntry entry(config.path() + u"/nested/config"_s, program);
        QVERIFY(!entry.exists());

        VERIFY_OK(entry.create());
        QVERIFY(entry.exists());
        QCOMPARE(validationErrors(entry.filePath()), QString());
        QSettings written(entry.filePath(), QSettings::IniFormat);
        written.beginGroup(u"Desktop Entry"_s);
        QCOMPARE(written.value(u"Exec"_s).toString(), program);
        QCOMPARE(written.value(u"Type"_s).toString(), u"Application"_s);
        QCOMPARE(written.value(u"Icon"_s).toString(), u"com.quelmora.PrintServer"_s);

        // Writing again is harmless.
        VERIFY_OK(entry.create());
        QVERIFY(entry.exists());

        VERIFY_OK(entry.remove());
        QVERIFY(!entry.exists());
        QVERIFY(!QFile::exists(entry.filePath()));
        VERIFY_OK(entry.remove());
    }

    void anEntryMadeElsewhereCountsAndCanBeRemoved()
    {
        QTemporaryDir config;
        const AutostartEntry entry(config.path(), program);
        writeFile(config.path() + u"/autostart/com.quelmora.PrintServer.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=x\nExec=/opt/other\n");
        QVERIFY(entry.exists());
        VERIFY_OK(entry.remove());
        QVERIFY(!entry.exists());
    }

    void aFolderThatCannotBeMadeIsReported()
    {
        QTemporaryDir home;
        writeFile(home.path() + u"/blocker"_s, "not a folder");
        const AutostartEntry entry(home.path() + u"/blocker"_s, program);
        const auto created = entry.create();
        QVERIFY(!created.isOk());
        const QString &failure = created.failure().message();
        QVERIFY2(failure.contains(home.path() + u"/blocker/autostart"_s), qPrintable(failure));
        QVERIFY(!entry.exists());
    }

    void theProgramPathIsOneArgumentOfExec_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("argument");
        QTest::newRow("plain") << u"/usr/bin/qps"_s << u"/usr/bin/qps"_s;
        QTest::newRow("space") << u"/opt/mi tienda/qps"_s << u"\"/opt/mi tienda/qps\""_s;
        QTest::newRow("dollar") << u"/opt/$x/qps"_s << u"\"/opt/\\\\$x/qps\""_s;
        QTest::newRow("quote") << u"/opt/a\"b/qps"_s << u"\"/opt/a\\\\\"b/qps\""_s;
        QTest::newRow("backslash") << u"/opt/a\\b/qps"_s << u"\"/opt/a\\\\\\\\b/qps\""_s;
        QTest::newRow("percent") << u"/opt/100%/qps"_s << u"/opt/100%%/qps"_s;
        QTest::newRow("percent and space") << u"/opt/100% x/qps"_s << u"\"/opt/100%% x/qps\""_s;
    }

    // The written entry stays valid whatever the path holds.
    void theProgramPathIsOneArgumentOfExec()
    {
        QFETCH(QString, path);
        QFETCH(QString, argument);
        QCOMPARE(AutostartEntry::execArgument(path), argument);

        QTemporaryDir config;
        const AutostartEntry entry(config.path(), path);
        VERIFY_OK(entry.create());
        QVERIFY(readFile(entry.filePath()).contains("\nExec=" + argument.toUtf8() + '\n'));
        QCOMPARE(validationErrors(entry.filePath()), QString());
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostart_entry.moc"
