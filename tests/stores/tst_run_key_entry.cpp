#include "stores/run_key_entry.h"

#include "problem_text.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

// Windows' per-user Run entry. The registry exists on Windows only, so the entry is kept here in
// an INI file of the test's own; its command line is checked as Windows would split it, by the
// rules of CommandLineToArgvW for the program name.
class TestRunKeyEntry : public QObject
{
    Q_OBJECT

private:
    // The first argument of a command line as Windows reads the program's name: up to the
    // closing quote when it starts with one, else up to the first space or tab.
    static QString programOf(const QString &commandLine)
    {
        if (commandLine.startsWith(u'"')) {
            const qsizetype end = commandLine.indexOf(u'"', 1);
            return end < 0 ? commandLine.mid(1) : commandLine.mid(1, end - 1);
        }
        const qsizetype end = commandLine.indexOf(QRegularExpression(u"[ \\t]"_s));
        return end < 0 ? commandLine : commandLine.left(end);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theCommandLineNamesTheProgramAsOneArgument_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << u"C:/Quelmora/quelmora-print-server.exe"_s
                               << u"C:\\Quelmora\\quelmora-print-server.exe"_s;
        QTest::newRow("spaces") << u"C:/Program Files/Quelmora Print Server/quelmora.exe"_s
                                << u"C:\\Program Files\\Quelmora Print Server\\quelmora.exe"_s;
        QTest::newRow("already native")
            << u"C:\\Users\\Ana María\\AppData\\Local\\Programs\\quelmora.exe"_s
            << u"C:\\Users\\Ana María\\AppData\\Local\\Programs\\quelmora.exe"_s;
        QTest::newRow("network share")
            << u"//server/apps (x86)/quelmora.exe"_s << u"\\\\server\\apps (x86)\\quelmora.exe"_s;
    }

    void theCommandLineNamesTheProgramAsOneArgument()
    {
        QFETCH(QString, executable);
        QFETCH(QString, program);
        const QString commandLine = RunKeyEntry::commandLine(executable);
        QCOMPARE(programOf(commandLine), program);
        // Nothing follows the program: the whole value is the quoted path.
        QCOMPARE(commandLine, u'"' + program + u'"');
    }

    void createWritesTheCommandLineAndRemoveTakesItAway()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(u"run.ini"_s);
        const QString executable = u"C:/Program Files/Quelmora/quelmora-print-server.exe"_s;
        const RunKeyEntry entry(file, QSettings::IniFormat, executable);
        QVERIFY(!entry.exists());

        VERIFY_OK(entry.create());
        QVERIFY(entry.exists());
        // Read back as another reader of the key would, not through the entry.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(RunKeyEntry::valueName()).toString(),
                 u"\"C:\\Program Files\\Quelmora\\quelmora-print-server.exe\""_s);

        VERIFY_OK(entry.remove());
        QVERIFY(!entry.exists());
        QVERIFY(!QSettings(file, QSettings::IniFormat).contains(RunKeyEntry::valueName()));
        // Removing what is not there is no failure.
        VERIFY_OK(entry.remove());
    }

    void otherProgramsEntriesStay()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(u"run.ini"_s);
        QSettings(file, QSettings::IniFormat).setValue(u"OtherProgram"_s, u"\"C:\\other.exe\""_s);
        const RunKeyEntry entry(file, QSettings::IniFormat, u"C:/q.exe"_s);
        VERIFY_OK(entry.create());
        VERIFY_OK(entry.remove());
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(u"OtherProgram"_s).toString(),
                 u"\"C:\\other.exe\""_s);
    }

    void aFileThatCannotBeWrittenIsReported()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // A folder where the settings file should be: it can be neither read nor written.
        const QString file = folder.filePath(u"run.ini"_s);
        QVERIFY(QDir().mkpath(file));
        const RunKeyEntry entry(file, QSettings::IniFormat, u"C:/q.exe"_s);
        QVERIFY(!entry.create().isOk());
    }
};

QTEST_GUILESS_MAIN(TestRunKeyEntry)
#include "tst_run_key_entry.moc"
