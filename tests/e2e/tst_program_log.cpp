// Qt's own messages in the log of the real executable: those printed once the logger exists are
// records of the log file and of standard output, with their category; those printed before it
// (the platform plugin's, while the application starts) are on standard error. The messages are
// Qt's debug messages of two of its categories, turned on by QT_LOGGING_RULES as a developer
// would. The program runs offscreen with a private home and runtime folder, pointed at a closed
// local port: it stays on the login screen.
#include "log_file_records.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProgramLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QProcess m_program;
    QByteArray m_standardOutput;
    QByteArray m_standardError;

    [[nodiscard]] QString logPath() const
    {
        return m_home.filePath(u"Documents/quelmora_dranvel.log"_s);
    }

    // The records whose first message line is led by that category, as debug records are.
    [[nodiscard]] QList<QStringList> debugRecordsOf(const QString &category) const
    {
        const QString start = u"│ 🐛 ["_s + category + u"] "_s;
        QList<QStringList> found;
        const LogFileRecords file(logPath());
        for (const QStringList &record : file.records()) {
            for (const QString &line : record) {
                if (LogFileRecords::plain(line).startsWith(start)) {
                    found.append(record);
                    break;
                }
            }
        }
        return found;
    }

    void readOutput()
    {
        m_standardOutput += m_program.readAllStandardOutput();
        m_standardError += m_program.readAllStandardError();
    }

    [[nodiscard]] bool standardOutputHas(const QByteArray &text)
    {
        readOutput();
        return m_standardOutput.contains(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_runtime.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath(u"Documents"_s)));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u".config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u".local/share"_s));
        environment.insert(u"XDG_DOCUMENTS_DIR"_s, m_home.filePath(u"Documents"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QT_LOGGING_RULES"_s,
                           u"qt.qpa.plugin.debug=true;qt.scenegraph.general.debug=true"_s);
        m_program.setProcessEnvironment(environment);
        m_program.start(QString::fromUtf8(PROGRAM),
                        {u"--api-base"_s, u"https://127.0.0.1:9/api/v1"_s, u"--admin-base"_s,
                         u"https://127.0.0.1:9/admin"_s, u"--update-url"_s,
                         u"https://127.0.0.1:9/latest.json"_s});
        QVERIFY2(m_program.waitForStarted(), qPrintable(m_program.errorString()));
    }

    void cleanupTestCase()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    // The scene graph speaks when the window is made, after the logger exists.
    void qtMessagesAfterStartUpAreLogRecords()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!debugRecordsOf(u"qt.scenegraph.general"_s).isEmpty(), 60000);
        const QStringList record = debugRecordsOf(u"qt.scenegraph.general"_s).first();
        // Qt's libraries pass no caller on: borders and the message, debug lines uncoloured.
        QCOMPARE(record.size(), 3);
        QVERIFY2(!record.join(u'\n').contains(u'\x1B'), qPrintable(record.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(standardOutputHas(record.join(u'\n').toUtf8()), 20000);
        QVERIFY2(!m_standardError.contains("qt.scenegraph.general"), m_standardError.constData());
    }

    // The platform plugin is loaded while the application starts, before the logger.
    void qtMessagesBeforeTheLoggerGoToStandardError()
    {
        readOutput();
        QVERIFY2(m_standardError.contains("qt.qpa.plugin: "), m_standardError.constData());
        QVERIFY(m_program.state() == QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestProgramLog)
#include "tst_program_log.moc"
