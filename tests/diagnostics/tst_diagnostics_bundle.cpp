#include "diagnostics/csv_row.h"
#include "diagnostics/diagnostics_bundle.h"
#include "tickets/ticket_pipeline.h"
#include "journal/print_journal.h"
#include "logging/file_log_output.h"
#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"

#include "problem_text.h"
#include "program_fixture.h"
#include "task_wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace quelmora;
using TestSupport::waitForTask;

namespace {

// Stored in the keyring, and planted where a careless bundle would pick it up.
const QString password = u"Cl4ve-Secreta-ñ"_s;

// An order text as the backend may send it: every character that CSV must quote.
const QString hostileOrder = u"#1001, \"mesa 4\"\r\nsin cebolla; =HYPERLINK(\"x\")"_s;

// Reads a CSV text back into rows of fields (RFC 4180).
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row.append(std::exchange(field, {}));
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row.append(std::exchange(field, {}));
            rows.append(std::exchange(row, {}));
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

struct Unzipped
{
    int exitCode = -1;
    QByteArray output;
};

Unzipped unzip(const QStringList &arguments)
{
    QProcess process;
    process.start(u"unzip"_s, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), process.readAllStandardOutput()};
}

PrintRecord record(qint64 printingId, const QString &order, PrintRecord::State state,
                   const QDateTime &when)
{
    PrintRecord made;
    made.kind = PrintRecord::Kind::Automatic;
    made.displayId = 7;
    made.printingId = printingId;
    made.order = order;
    made.printerUrl = u"Caja_1"_s;
    made.state = state;
    made.createdAt = when;
    made.updatedAt = when;
    return made;
}

} // namespace

class TestDiagnosticsBundle : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ProgramFixture> m_program;
    std::unique_ptr<TicketPipeline> m_pipeline;
    QString m_zip;
    QDateTime m_now = QDateTime::currentDateTime();

    [[nodiscard]] QString logPath() const
    {
        return m_dir.filePath(u"Documents/quelmora_dranvel.log"_s);
    }

    [[nodiscard]] DiagnosticsSources sources()
    {
        EndpointSettings endpoints;
        endpoints.apiBase =
            u"https://ana:"_s + password + u"@127.0.0.1:8443/api/v1?token="_s + password;
        endpoints.adminBase = u"https://127.0.0.1:8443/admin"_s;
        endpoints.updateManifestUrl = u"https://127.0.0.1:8443/latest.json"_s;
        return {*m_pipeline, m_program->printing, endpoints,
                u"1.2.3"_s,    logPath(),           SettingsPreferencesStore::location(),
                m_now};
    }

    [[nodiscard]] QByteArray entry(const QString &name) const
    {
        const Unzipped read = unzip({u"-p"_s, m_zip, name});
        return read.exitCode == 0 ? read.output : QByteArray("<unreadable>");
    }

    [[nodiscard]] QStringList entryNames() const
    {
        const Unzipped list = unzip({u"-Z1"_s, m_zip});
        return QString::fromUtf8(list.output).split(u'\n', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    // The keyring outlives this test: the next program to start must not find the password.
    void cleanupTestCase()
    {
        KeychainCredentialStore credentials;
        QVERIFY(waitForTask(credentials.remove(RememberedKeys::savedPassword)));
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_program = std::make_unique<ProgramFixture>();
        QVERIFY2(m_program->isReady(), qPrintable(m_program->error()));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"Documents"_s)));

        // The remembered password, in the real keyring.
        KeychainCredentialStore credentials;
        QVERIFY(waitForTask(credentials.write(RememberedKeys::savedPassword, password)));

        // Preferences as the program keeps them, and settings a careless build could leave.
        QVERIFY(waitForTask(SettingsPreferencesStore().writeString(RememberedKeys::savedEmail,
                                                                   u"ana@ejemplo.com"_s)));
        QVERIFY(waitForTask(SettingsPreferencesStore().writeInt(u"saved_shop_id"_s, 42)));
        {
            QSettings settings(SettingsPreferencesStore::location(), QSettings::NativeFormat);
            settings.setValue(u"strings/saved_password"_s, password);
            settings.setValue(u"strings/api_Token"_s, password);
            settings.setValue(u"sync/ClientSecret"_s, password);
            settings.sync();
        }

        // Two log files: the current one and one rotated.
        {
            FileLogOutput log(logPath(), 60);
            log.write({u"primer registro antiguo"_s, u"segunda línea"_s});
            log.write({u"registro actual: "_s + hostileOrder});
        }
        QVERIFY(QFile::exists(FileLogOutput::rotatedPath(logPath(), 1)));

        // The journal: recent records with hostile order text and a kept ticket, and one
        // from eight days ago.
        const QString journalPath = m_dir.filePath(u"print_journal.sqlite"_s);
        {
            auto opened = PrintJournal::open(journalPath);
            PrintJournal &journal = *opened.journal;
            PrintRecord hostile =
                record(101, hostileOrder, PrintRecord::State::Printed, m_now.addSecs(-3600));
            hostile.lastError = u"job 3, \"aborted\""_s;
            QVERIFY(journal.insert(hostile));
            PrintRecord failed =
                record(102, u"#1002"_s, PrintRecord::State::Failed, m_now.addDays(-2));
            QVERIFY(journal.insert(failed));
            QVERIFY(journal.storeTicket(failed.id, "%PDF-1.4\n1 0 obj secreto del ticket"));
            PrintRecord old =
                record(103, u"#0900 antiguo"_s, PrintRecord::State::Printed, m_now.addDays(-8));
            QVERIFY(journal.insert(old));
        }
        m_pipeline = m_program->openPipeline(journalPath);
        VERIFY_OK(m_pipeline->journalOpening());

        PrinterStatus stopped;
        stopped.state = PrinterStatus::State::Stopped;
        stopped.acceptingJobs = false;
        stopped.reasons = {u"media-empty-error"_s};
        stopped.message = u"Sin papel"_s;
        MemoryPrintingService &printing = m_program->printing;
        printing.setPrinters({{u"Caja_1"_s, u"Caja 1"_s}, {u"Cocina"_s, u"Cocina"_s}});
        printing.setPrinterStatus(u"Caja_1"_s, stopped);
        printing.setPaperFormat(PageFormat::a4(0.5));

        m_zip = m_dir.filePath(u"Documents/"_s + DiagnosticsBundle::defaultFileName(m_now));
        VERIFY_OK(waitForTask(DiagnosticsBundle::save(sources(), m_zip)));
    }

    void csvFieldsQuoteWhatCsvNeeds_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("plain") << u"#1001"_s << u"#1001"_s;
        QTest::newRow("comma") << u"a,b"_s << u"\"a,b\""_s;
        QTest::newRow("quote") << u"dijo \"hola\""_s << u"\"dijo \"\"hola\"\"\""_s;
        QTest::newRow("line feed") << u"a\nb"_s << u"\"a\nb\""_s;
        QTest::newRow("carriage return") << u"a\rb"_s << u"\"a\rb\""_s;
        QTest::newRow("leading space") << u" a"_s << u"\" a\""_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void csvFieldsQuoteWhatCsvNeeds()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(csvField(value), field);
    }

    void textThatASpreadsheetWouldRunIsDefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::newRow("formula") << u"=1+1"_s << u"'=1+1"_s;
        QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
        QTest::newRow("formula with comma") << u"=A1,B1"_s << u"\"'=A1,B1\""_s;
        QTest::newRow("plain text") << u"mesa = 4"_s << u"mesa = 4"_s;
    }

    void textThatASpreadsheetWouldRunIsDefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, field);
        QCOMPARE(csvTextField(value), field);
    }

    void archiveOpensWithUnzipAndHoldsEveryPart()
    {
        QVERIFY(m_zip.endsWith(u"quelmora-diagnostico-"_s + m_now.toString(u"yyyyMMdd-HHmmss"_s) +
                               u".zip"_s));
        const Unzipped test = unzip({u"-tq"_s, m_zip});
        QCOMPARE(test.exitCode, 0);
        QStringList names = entryNames();
        names.sort();
        QCOMPARE(names,
                 (QStringList{u"historial-7-dias.csv"_s, u"impresoras.txt"_s, u"preferencias.txt"_s,
                              u"programa.txt"_s, u"registro/quelmora_dranvel.1.log"_s,
                              u"registro/quelmora_dranvel.log"_s}));
        // Nothing is left beside it.
        QVERIFY(!QFile::exists(m_zip + u".part"_s));
    }

    void logFilesAreCopiedAsTheyAre()
    {
        QFile current(logPath());
        QVERIFY(current.open(QIODevice::ReadOnly));
        QCOMPARE(entry(u"registro/quelmora_dranvel.log"_s), current.readAll());
        QVERIFY(entry(u"registro/quelmora_dranvel.1.log"_s).contains("primer registro antiguo"));
    }

    void journalOfTheLastSevenDaysReadsBackExactly()
    {
        const QList<QStringList> rows =
            parseCsv(QString::fromUtf8(entry(u"historial-7-dias.csv"_s)));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).first(), u"id"_s);
        const qsizetype order = rows.at(0).indexOf(u"order"_s);
        const qsizetype printing = rows.at(0).indexOf(u"printing_id"_s);
        const qsizetype error = rows.at(0).indexOf(u"last_error"_s);
        const qsizetype state = rows.at(0).indexOf(u"state"_s);
        QVERIFY(order >= 0 && printing >= 0 && error >= 0 && state >= 0);
        for (const QStringList &row : rows)
            QCOMPARE(row.size(), rows.at(0).size());
        // Newest first; the record of eight days ago is left out.
        QCOMPARE(rows.at(1).at(printing), u"102"_s);
        QCOMPARE(rows.at(2).at(printing), u"101"_s);
        QCOMPARE(rows.at(2).at(order), hostileOrder);
        QCOMPARE(rows.at(2).at(error), u"job 3, \"aborted\""_s);
        QCOMPARE(rows.at(2).at(state), PrintRecord::stateName(PrintRecord::State::Printed));
    }

    void printersWithStateAndPaper()
    {
        const QString text = QString::fromUtf8(entry(u"impresoras.txt"_s));
        QVERIFY2(text.contains(u"Caja 1\n  cola: Caja_1\n  estado: stopped, no acepta trabajos\n"
                               u"  motivos: media-empty-error\n  mensaje: Sin papel\n"_s),
                 qPrintable(text));
        QVERIFY2(text.contains(u"Cocina\n  cola: Cocina\n  estado: idle, acepta trabajos\n"_s),
                 qPrintable(text));
        QCOMPARE(text.count(u"papel por defecto: 595.276 × 841.89 pt"_s), 2);
    }

    void versionEndpointsAndPreferences()
    {
        const QString program = QString::fromUtf8(entry(u"programa.txt"_s));
        QVERIFY2(program.contains(u"quelmora-print-server 1.2.3\n"_s), qPrintable(program));
        QVERIFY2(program.contains(u"API: https://127.0.0.1:8443/api/v1\n"_s), qPrintable(program));
        QVERIFY(program.contains(u"Administración: https://127.0.0.1:8443/admin\n"_s));

        const QString preferences = QString::fromUtf8(entry(u"preferencias.txt"_s));
        QVERIFY2(preferences.contains(u"strings/saved_email = ana@ejemplo.com\n"_s),
                 qPrintable(preferences));
        QVERIFY(preferences.contains(u"integers/saved_shop_id = 42\n"_s));
        QVERIFY(preferences.contains(u"strings/saved_password: (omitido)\n"_s));
        QVERIFY(preferences.contains(u"strings/api_Token: (omitido)\n"_s));
    }

    void noEntryHoldsASecretOrATicket()
    {
        const QStringList names = entryNames();
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            const QByteArray data = entry(name);
            QVERIFY2(!data.contains(password.toUtf8()), qPrintable(name));
            QVERIFY2(!data.contains("%PDF"), qPrintable(name));
            QVERIFY2(!data.contains("secreto del ticket"), qPrintable(name));
        }
    }

    void failureIsToldAndLeavesNothing()
    {
        const QString zip = m_dir.filePath(u"no-such-folder/diagnostico.zip"_s);
        const auto saved = waitForTask(DiagnosticsBundle::save(sources(), zip));
        QVERIFY(!saved.isOk());
        const QString &failure = saved.failure().message();
        QVERIFY2(failure.contains(zip), qPrintable(failure));
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!QFile::exists(zip + u".part"_s));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsBundle)
#include "tst_diagnostics_bundle.moc"
