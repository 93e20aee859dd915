#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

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

    // No display of any kind: no X server, no Wayland compositor, no platform chosen.
    static QProcessEnvironment withoutDisplay(const QString &home)
    {
        QProcessEnvironment env = environmentFor(home);
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            env.remove(name);
        return env;
    }

    // The program's own lines on standard error, without what Qt itself may warn about there.
    static QStringList reportedLines(QProcess &program)
    {
        const QStringList lines =
            QString::fromUtf8(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QStringList reported;
        for (const QString &line : lines) {
            if (line.startsWith(u"quelmora-print-server: "_s))
                reported.append(line);
        }
        return reported;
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
        const QStringList reported = reportedLines(program);
        QCOMPARE(reported.size(), 1);
        const QString &report = reported.constFirst();
        QVERIFY2(report.contains(u"blocker/Documents"_s), qPrintable(report));
        QVERIFY2(report.startsWith(u"quelmora-print-server: No se pudo crear el archivo de "
                                   u"registro: Cannot create the log file "_s),
                 qPrintable(report));
    }

    // A configuration that cannot work stops the program before anything else happens, with
    // one line on standard error naming the setting and what is wrong with it.
    void stopsWithAClearMessageWhenTheConfigurationIsBad_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain http base")
            << QStringList{u"--api-base"_s, u"http://a.example/api/v1"_s} << QString()
            << u"quelmora-print-server: Configuración no válida: --api-base: "
               u"\"http://a.example/api/v1\" is not an https URL without query or fragment"_s;
        QTest::newRow("missing CA file from the environment")
            << QStringList() << u"QUELMORA_CA_FILE=/no/such/ca.pem"_s
            << u"quelmora-print-server: Configuración no válida: QUELMORA_CA_FILE: cannot read "
               u"CA file \"/no/such/ca.pem\": "_s;
    }

    void stopsWithAClearMessageWhenTheConfigurationIsBad()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QProcessEnvironment environment = environmentFor(home.path());
        if (!variable.isEmpty())
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PROGRAM_PATH), arguments);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList reported = reportedLines(program);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported.constFirst().startsWith(expected), qPrintable(reported.constFirst()));
        // Stopped before the log file: nothing of a run was started.
        QVERIFY(!QFile::exists(home.path() + u"/Documents/quelmora_dranvel.log"_s));
    }

    // --help and --version answer and end without opening a window, even where there is no
    // display to open one on.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        const QString version = u"quelmora-print-server "_s + QStringLiteral(QUELMORA_VERSION);
        QTest::newRow("--version") << u"--version"_s << version;
        QTest::newRow("-v") << u"-v"_s << version;
        QTest::newRow("--help") << u"--help"_s << u"Servidor de impresiones Quelmora"_s;
        QTest::newRow("-h") << u"-h"_s << u"--api-base <URL>"_s;
    }

    void answersWithoutADisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(home.path()));
        program.start(QStringLiteral(PROGRAM_PATH), {argument});
        QVERIFY(program.waitForFinished(20000));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, qPrintable(errors));
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(output.contains(expected), qPrintable(output));
        // Nothing of a run with a window happened: no log file was made.
        QVERIFY(!QFile::exists(home.path() + u"/Documents/quelmora_dranvel.log"_s));
    }

    void helpListsEveryOptionOnOneLine()
    {
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(home.path()));
        program.start(QStringLiteral(PROGRAM_PATH), {u"--help"_s});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(u'\n');
        const qsizetype options = lines.indexOf(u"Options:"_s);
        QVERIFY(options >= 0);
        QStringList optionLines;
        for (qsizetype i = options + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i)
            optionLines.append(lines.at(i));
        const QStringList names = {u"--help"_s,
                                   u"--version"_s,
                                   u"--api-base <URL>"_s,
                                   u"--admin-base <URL>"_s,
                                   u"--update-url <URL>"_s,
                                   u"--ca-file <PATH>"_s,
                                   u"--headless"_s,
                                   u"--password-file <F>"_s,
                                   u"--status"_s,
                                   u"--sign-in <EMAIL>"_s,
                                   u"--list-shops"_s,
                                   u"--shop <ID>"_s,
                                   u"--list-displays"_s,
                                   u"--list-printers"_s,
                                   u"--printer <ID=URL>"_s,
                                   u"--copies <ID=N>"_s};
        // One line each: every line starts with an option, and each option has its line.
        QCOMPARE(optionLines.size(), names.size() + 1); // and --help-all
        for (const QString &line : optionLines)
            QVERIFY2(line.trimmed().startsWith(u'-'), qPrintable(line));
        for (const QString &name : names) {
            const bool listed =
                std::any_of(optionLines.cbegin(), optionLines.cend(),
                            [&](const QString &line) { return line.contains(name); });
            QVERIFY2(listed, qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
