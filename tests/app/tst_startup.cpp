#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the real program the way an operator would, with a throw-away home folder.
class TestStartup : public QObject
{
    Q_OBJECT

    static QProcessEnvironment environmentFor(const QString &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, home);
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        return env;
    }

private Q_SLOTS:
    void createsTheLogFileInTheDocumentsFolderAndKeepsRunning()
    {
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(environmentFor(home.path()));
        program.start(QStringLiteral(PROGRAM_PATH), {});
        QVERIFY(program.waitForStarted());

        const QString logPath = home.path() + u"/Documents/quelmora_dranvel.log"_s;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(logPath), 20000);
        // Still running: the window is up and waiting for the operator.
        QVERIFY(!program.waitForFinished(500));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    }

    void stopsWithAClearMessageWhenTheLogFileCannotBeCreated()
    {
        QTemporaryDir home;
        // The documents folder lies below a regular file, so it cannot be created.
        QFile blocker(home.path() + u"/blocker"_s);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QDir().mkpath(home.path() + u"/.config"_s);
        QFile dirs(home.path() + u"/.config/user-dirs.dirs"_s);
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/blocker/Documents\"\n");
        dirs.close();

        QProcess program;
        program.setProcessEnvironment(environmentFor(home.path()));
        program.start(QStringLiteral(PROGRAM_PATH), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(errors.contains(u"blocker/Documents"_s), qPrintable(errors));
    }

    void answersVersionWithoutStarting()
    {
        QProcess program;
        program.start(QStringLiteral(PROGRAM_PATH), {u"--version"_s});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains(QUELMORA_VERSION));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
