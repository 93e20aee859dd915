#include "log_file_records.h"
#include "logging/file_log_output.h"
#include "logging/logger.h"
#include "logging/memory_log_output.h"
#include "logging/qt_message_route.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>
#include <vector>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

const QString warningSign = u"\u26A0\uFE0F"_s;

// Stands in for the handler Qt had before the route (Qt's own writes to standard error): keeps
// what it is handed, from any thread.
class PreviousHandler
{
public:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        const QMutexLocker lock(&mutex());
        received().append(message);
    }

    [[nodiscard]] static QStringList messages()
    {
        const QMutexLocker lock(&mutex());
        return received();
    }

    static void clear()
    {
        const QMutexLocker lock(&mutex());
        received().clear();
    }

private:
    static QMutex &mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QStringList &received()
    {
        static QStringList messages;
        return messages;
    }
};

// An output that makes Qt print a warning whenever it writes, as a device that fails would.
class WarningOutput : public LogOutput
{
public:
    void write(const QStringList &) override { qWarning("la salida avisa"); }
    [[nodiscard]] QString name() const override { return u"warning"_s; }
};

struct HelperRun
{
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// log_run_helper with its documents folder in home; rules for QT_LOGGING_RULES (none if empty).
HelperRun runHelper(const QString &home, const QStringList &arguments, const QString &rules = {})
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.remove(u"QT_LOGGING_RULES"_s);
    if (!rules.isEmpty())
        env.insert(u"QT_LOGGING_RULES"_s, rules);
    helper.setProcessEnvironment(env);
    helper.setWorkingDirectory(home);
    helper.start(QStringLiteral(LOG_RUN_HELPER), arguments);
    if (!helper.waitForFinished(30000))
        return {};
    return {helper.exitStatus(), helper.exitCode(), helper.readAllStandardOutput(),
            helper.readAllStandardError()};
}

} // namespace

class TestQtMessageRoute : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QtMessageHandler m_testHandler = nullptr;
    QString m_path;
    std::shared_ptr<MemoryLogOutput> m_memory;
    std::unique_ptr<Logger> m_logger;
    // The line of print()'s last message.
    int m_printedAt = 0;

    // A logger like the program's: the log file and the console panel's buffer, then `extra`.
    void makeLogger(std::vector<std::shared_ptr<LogOutput>> extra = {})
    {
        stopRoutingQtMessages();
        m_path = m_dir.filePath(QString::fromUtf8(QTest::currentTestFunction()) + u'-' +
                                QString::fromUtf8(QTest::currentDataTag()) + u".log"_s);
        m_memory = std::make_shared<MemoryLogOutput>();
        std::vector<std::shared_ptr<LogOutput>> outputs{std::make_shared<FileLogOutput>(m_path),
                                                        m_memory};
        outputs.insert(outputs.end(), extra.begin(), extra.end());
        m_logger = std::make_unique<Logger>(LogRecordFormatter(), std::move(outputs));
        routeQtMessagesTo(*m_logger);
    }

    // Prints text at that level through Qt's macros, in category (none: "default").
    void print(QtMsgType type, const QLoggingCategory *category, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        const char *const t = bytes.constData();
        if (category == nullptr) {
            switch (type) {
            case QtDebugMsg:
                m_printedAt = __LINE__ + 1;
                qDebug("%s", t);
                return;
            case QtInfoMsg:
                m_printedAt = __LINE__ + 1;
                qInfo("%s", t);
                return;
            case QtWarningMsg:
                m_printedAt = __LINE__ + 1;
                qWarning("%s", t);
                return;
            default:
                m_printedAt = __LINE__ + 1;
                qCritical("%s", t);
                return;
            }
        }
        const QLoggingCategory &in = *category;
        switch (type) {
        case QtDebugMsg:
            m_printedAt = __LINE__ + 1;
            qCDebug(in, "%s", t);
            return;
        case QtInfoMsg:
            m_printedAt = __LINE__ + 1;
            qCInfo(in, "%s", t);
            return;
        case QtWarningMsg:
            m_printedAt = __LINE__ + 1;
            qCWarning(in, "%s", t);
            return;
        default:
            m_printedAt = __LINE__ + 1;
            qCCritical(in, "%s", t);
            return;
        }
    }

    [[nodiscard]] QString printedFrom() const
    {
        return u"TestQtMessageRoute::print (tests/logging/tst_qt_message_route.cpp:%1)"_s.arg(
            m_printedAt);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_testHandler = qInstallMessageHandler(&PreviousHandler::handle);
    }

    void cleanupTestCase()
    {
        stopRoutingQtMessages();
        qInstallMessageHandler(m_testHandler);
    }

    void init()
    {
        PreviousHandler::clear();
        makeLogger();
    }

    void cleanup()
    {
        stopRoutingQtMessages();
        m_logger.reset();
    }

    void messagesBecomeRecordsOfTheirLevel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("category"); // empty: Qt's default category
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messageLines");
        QTest::addColumn<int>("colour"); // 0: none

        QTest::newRow("debug") << int(QtDebugMsg) << QByteArray() << u"traza de prueba"_s
                               << QStringList{u"🐛 [default] traza de prueba"_s} << 0;
        QTest::newRow("info in a category of the program")
            << int(QtInfoMsg) << QByteArray("quelmora.test") << u"aviso informativo"_s
            << QStringList{u"💡 [quelmora.test] aviso informativo"_s} << 12;
        QTest::newRow("warning in a Qt category")
            << int(QtWarningMsg) << QByteArray("qt.test.route") << u"aviso de Qt"_s
            << QStringList{warningSign + u" [qt.test.route] aviso de Qt"_s} << 208;
        QTest::newRow("critical is an error")
            << int(QtCriticalMsg) << QByteArray() << u"fallo grave"_s
            << QStringList{u"⛔ [default] fallo grave"_s} << 196;
        QTest::newRow("two lines, the category on the first")
            << int(QtWarningMsg) << QByteArray() << u"primera\nsegunda"_s
            << QStringList{warningSign + u" [default] primera"_s, warningSign + u" segunda"_s}
            << 208;
    }

    // Each message is one record in the file, its caller on the call-stack line, and the same
    // lines without colours in the console panel's buffer; nothing goes to standard error.
    void messagesBecomeRecordsOfTheirLevel()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, category);
        QFETCH(QString, text);
        QFETCH(QStringList, messageLines);
        QFETCH(int, colour);
        std::optional<QLoggingCategory> in;
        if (!category.isEmpty())
            in.emplace(category.constData());

        print(QtMsgType(type), in ? &*in : nullptr, text);

        const QStringList plain = LogFileRecords::record(printedFrom(), messageLines);
        const QStringList written = colour ? LogFileRecords::coloured(plain, colour) : plain;
        const LogFileRecords file(m_path);
        QCOMPARE(file.records(), QList<QStringList>{written});
        QCOMPARE(file.strays(), QStringList());
        QCOMPARE(m_memory->logLines(), plain);
        QCOMPARE(PreviousHandler::messages(), QStringList());
    }

    // A binding to an undefined name, as the engine reports it: a warning with the file and the
    // line in its text, and no call-stack line (Qt's libraries pass no function on).
    void qmlErrorIsLoggedAsAWarning()
    {
        QQmlEngine engine;
        const QUrl url =
            QUrl::fromLocalFile(QStringLiteral(LOGGING_DATA_DIR "/undefined_name.qml"));
        QQmlComponent component(&engine, url);
        const std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));

        const LogFileRecords file(m_path);
        const QString message = warningSign + u" [default] "_s + url.toString() +
                                u":6: ReferenceError: noSuchName is not defined"_s;
        QCOMPARE(file.records(), QList<QStringList>{LogFileRecords::coloured(
                                     LogFileRecords::record({}, {message}), 208)});
        QCOMPARE(PreviousHandler::messages(), QStringList());
    }

    // A query on a real SQLite connection that has been closed.
    void sqlWarningIsLoggedAsAWarning()
    {
        const QString connection = u"closed journal"_s;
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
            database.setDatabaseName(m_dir.filePath(u"journal.sqlite"_s));
            QVERIFY(database.open());
            QVERIFY(QSqlQuery(database).exec(u"CREATE TABLE IF NOT EXISTS tickets (id)"_s));
            database.close();
            QSqlQuery query(database);
            QVERIFY(!query.exec(u"SELECT id FROM tickets"_s));
        }
        QSqlDatabase::removeDatabase(connection);

        const LogFileRecords file(m_path);
        const QString message = warningSign + u" [default] QSqlQuery::exec: database not open"_s;
        QCOMPARE(file.records(), QList<QStringList>{LogFileRecords::coloured(
                                     LogFileRecords::record({}, {message}), 208)});
    }

    // Qt's messages from several threads and the program's own records at the same time: every
    // one lands once and whole, the file and the console panel's buffer hold the same records in
    // the same order, and the buffer's snapshots arrive on the window's thread.
    void messagesOfSeveralThreadsArriveWhole()
    {
        constexpr int threads = 4;
        constexpr int each = 25;
        constexpr int total = (threads + 1) * each;
        const QLoggingCategory category("quelmora.test.threads");
        int snapshots = 0;
        bool allOnThisThread = true;
        QStringList lastSnapshot;
        const QObject listener;
        connect(m_memory.get(), &MemoryLogOutput::logStream, &listener,
                [&](const QStringList &snapshot) {
                    allOnThisThread = allOnThisThread && QThread::currentThread() == thread();
                    lastSnapshot = snapshot;
                    ++snapshots;
                });

        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([&category, t] {
                for (int i = 0; i < each; ++i)
                    qCWarning(category, "hilo %d mensaje %d", t, i);
            }));
        }
        for (const auto &worker : workers)
            worker->start();
        for (int i = 0; i < each; ++i)
            m_logger->warning(u"principal %1"_s.arg(i));
        for (const auto &worker : workers)
            QVERIFY(worker->wait(30000));

        const LogFileRecords file(m_path);
        QCOMPARE(file.strays(), QStringList());
        QCOMPARE(file.records().size(), total);
        QStringList lines;
        for (const QStringList &record : file.records()) {
            QCOMPARE(record.size(), 5); // borders, call-stack line, divider, message
            for (const QString &line : record)
                lines.append(LogFileRecords::plain(line));
        }
        for (int t = 0; t < threads; ++t) {
            for (int i = 0; i < each; ++i) {
                const QString line =
                    u"│ %1 [quelmora.test.threads] hilo %2 mensaje %3"_s.arg(warningSign)
                        .arg(t)
                        .arg(i);
                QVERIFY2(file.withMessageLine(line).size() == 1, qPrintable(line));
            }
        }
        for (int i = 0; i < each; ++i) {
            const QString line = u"│ %1 principal %2"_s.arg(warningSign).arg(i);
            QVERIFY2(file.withMessageLine(line).size() == 1, qPrintable(line));
        }
        QCOMPARE(m_memory->logLines(), lines);
        QTRY_COMPARE(snapshots, total);
        QVERIFY(allOnThisThread);
        QCOMPARE(lastSnapshot, lines);
    }

    void outputThatMakesQtWarnDoesNotLoopBack_data()
    {
        QTest::addColumn<bool>("fromQt");
        QTest::addColumn<QStringList>("previous");
        // Qt writes what is printed inside a message handler straight to standard error.
        QTest::newRow("a Qt message") << true << QStringList();
        QTest::newRow("a log call of the program") << false << QStringList{u"la salida avisa"_s};
    }

    // The record that made the output warn is written once, and the output's warning is not
    // logged: no endless loop, no deadlock.
    void outputThatMakesQtWarnDoesNotLoopBack()
    {
        QFETCH(bool, fromQt);
        QFETCH(QStringList, previous);
        makeLogger({std::make_shared<WarningOutput>()});

        if (fromQt)
            qWarning("origen");
        else
            m_logger->warning(u"origen"_s);

        const LogFileRecords file(m_path);
        QCOMPARE(file.records().size(), 1);
        const QString line =
            u"│ "_s + warningSign + (fromQt ? u" [default] origen"_s : u" origen"_s);
        QCOMPARE(file.withMessageLine(line).size(), 1);
        QCOMPARE(PreviousHandler::messages(), previous);
    }

    // Before the route and after it has stopped, Qt's messages go where they went before.
    void withoutTheRouteMessagesGoToThePreviousHandler()
    {
        stopRoutingQtMessages();
        qWarning("antes de la ruta");
        routeQtMessagesTo(*m_logger);
        qWarning("con la ruta");
        stopRoutingQtMessages();
        qWarning("después de la ruta");
        stopRoutingQtMessages();
        qWarning("después de parar dos veces");

        QCOMPARE(PreviousHandler::messages(),
                 QStringList({u"antes de la ruta"_s, u"después de la ruta"_s,
                              u"después de parar dos veces"_s}));
        const LogFileRecords file(m_path);
        QCOMPARE(file.records().size(), 1);
        QCOMPARE(file.withMessageLine(u"│ "_s + warningSign + u" [default] con la ruta"_s).size(),
                 1);
    }

    // A second route moves the messages to the new logger and keeps the handler Qt had before,
    // rather than taking the route for it (which would loop once stopped).
    void routingAgainMovesToTheNewLogger()
    {
        const QString secondPath = m_dir.filePath(u"second.log"_s);
        Logger second(LogRecordFormatter(), {std::make_shared<FileLogOutput>(secondPath)});
        m_logger->warning(u"al primero"_s);

        routeQtMessagesTo(second);
        qWarning("al segundo");
        stopRoutingQtMessages();
        qWarning("al anterior");

        QCOMPARE(LogFileRecords(secondPath).records().size(), 1);
        QCOMPARE(LogFileRecords(secondPath)
                     .withMessageLine(u"│ "_s + warningSign + u" [default] al segundo"_s)
                     .size(),
                 1);
        const LogFileRecords first(m_path);
        QCOMPARE(first.records().size(), 1);
        QCOMPARE(first.withMessageLine(u"│ "_s + warningSign + u" al primero"_s).size(), 1);
        QCOMPARE(PreviousHandler::messages(), QStringList{u"al anterior"_s});
    }

    // qFatal ends the process, after its record is in the log file and on standard output.
    void fatalMessageIsLoggedBeforeTheProcessEnds()
    {
        QTemporaryDir home;
        const HelperRun run = runHelper(home.path(), {u"--qt-fatal"_s, u"sin salida"_s});
        QCOMPARE(run.exitStatus, QProcess::CrashExit);

        const LogFileRecords file(home.filePath(u"Documents/quelmora_dranvel.log"_s));
        QCOMPARE(file.records().size(), 1);
        const QStringList record = file.records().first();
        // The helper's line number, whatever it is, read as N.
        static const QRegularExpression line(u"log_run_helper\\.cpp:\\d+\\)"_s);
        QStringList anyLine = record;
        anyLine[1].replace(line, u"log_run_helper.cpp:N)"_s);
        QCOMPARE(anyLine, LogFileRecords::coloured(
                              LogFileRecords::record(u"main (tests/logging/log_run_helper.cpp:N)"_s,
                                                     {u"👾 [default] sin salida"_s}),
                              199));
        QCOMPARE(QString::fromUtf8(run.standardOutput), record.join(u'\n') + u'\n');
        QVERIFY2(!run.standardError.contains("sin salida"), run.standardError.constData());
    }

    void tracesFollowTheLoggingRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("netTraced");
        QTest::addColumn<bool>("qtTraced");

        QTest::newRow("no rules") << QString() << false << false;
        QTest::newRow("the area's debug on") << u"quelmora.net.debug=true"_s << true << false;
        QTest::newRow("every area's debug on") << u"quelmora.*.debug=true"_s << true << false;
        QTest::newRow("another area's debug on")
            << u"quelmora.printing.debug=true"_s << false << false;
        QTest::newRow("a Qt category's debug on") << u"qt.helper.debug=true"_s << false << true;
    }

    // The program's traces and Qt's debug messages are off unless QT_LOGGING_RULES turns them
    // on; turned on, they are debug records (no colour) before the record logged after them.
    void tracesFollowTheLoggingRules()
    {
        QFETCH(QString, rules);
        QFETCH(bool, netTraced);
        QFETCH(bool, qtTraced);

        QTemporaryDir home;
        const HelperRun run = runHelper(home.path(), {u"--trace"_s, u"petición 7"_s}, rules);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 0);

        const LogFileRecords file(home.filePath(u"Documents/quelmora_dranvel.log"_s));
        QVERIFY2(!file.records().isEmpty(), qPrintable(file.plainText()));
        QCOMPARE(file.withMessageLine(u"│ ⛔ fin de la traza"_s),
                 QList<QStringList>{file.records().last()});
        const QList<QStringList> net = file.withMessageLine(u"│ 🐛 [quelmora.net] petición 7"_s);
        const QList<QStringList> qt = file.withMessageLine(u"│ 🐛 [qt.helper] traza de Qt"_s);
        QCOMPARE(net.size(), netTraced ? 1 : 0);
        QCOMPARE(qt.size(), qtTraced ? 1 : 0);
        QCOMPARE(file.records().size(), 1 + net.size() + qt.size());
        for (const QStringList &record : net + qt)
            QVERIFY2(!record.join(u'\n').contains(u'\x1B'), qPrintable(record.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestQtMessageRoute)
#include "tst_qt_message_route.moc"
