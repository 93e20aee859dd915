// The set-up options of the executable (--sign-in, --list-shops, --shop, --list-displays,
// --list-printers, --printer, --copies) as an integrator runs them on a counter with no
// desktop: against the demo backend and the private CUPS of tools/with-cups. What they write
// is read back by the window's own selectors over the same preferences store.
#include "backend_endpoints.h"
#include "cups_test_queues.h"
#include "demo_backend_process.h"
#include "printing/system_printing_service.h"
#include "private_home.h"
#include "state/copies_dropdown_state.h"
#include "state/display_page_state.h"
#include "state/my_app_state.h"
#include "state/printer_dropdown_state.h"
#include "state/shop_dropdown_state.h"
#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"
#include "task_wait.h"
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

const QString email = u"demo@quelmora.test"_s;
const QString password = u"demo1234"_s;

// Result of one run. The status is the exit code only when the program ended normally: -1 means it
// did not start or was not seen to end in time, and -2 that it crashed. Neither can pass for the
// 0, 1 or 2 that the tests expect.
struct Ran
{
    int status = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one home folder, so the
// order matters: the refused sign-in expects no remembered email and must come before the
// successful one, the shop listing uses the email left by that sign-in, and the last test expects
// the 3 copies stored for display 7 by the test before it.
class TestSetupCommands : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    DemoBackendProcess m_backend;

    // Written once in initTestCase. Tests that run without a keyring pass this path when the
    // program has to sign in by itself.
    [[nodiscard]] QString passwordFile() const { return m_dir.filePath(u"password"_s); }

    // The executable with one option, as on a counter with no desktop session (or, withKeyring,
    // in one with the session bus and Secret Service of tools/with-keyring).
    Ran run(const QStringList &options, const QByteArray &input = {}, bool withKeyring = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With neither variable set, the child can reach no X11 or Wayland display, so an option
        // that needed a window would fail here.
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s})
            environment.remove(name);
        // Removed even when the test itself runs under a session bus; otherwise the child would
        // inherit the address and could reach the credential store.
        if (!withKeyring)
            environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        QProcess program;
        program.setProcessEnvironment(environment);
        const EndpointSettings endpoints = backendEndpointsAt(m_backend.origin());
        program.start(QString::fromUtf8(PROGRAM),
                      QStringList{u"--api-base"_s, endpoints.apiBase, u"--admin-base"_s,
                                  endpoints.adminBase, u"--update-url"_s,
                                  endpoints.updateManifestUrl, u"--ca-file"_s,
                                  TestCertificates::instance().caFile()} +
                          options);
        Ran ran;
        // The early returns leave status at -1 and both texts empty, so a caller's check of the
        // status fails.
        if (!program.waitForStarted())
            return ran;
        program.write(input);
        // End of input follows whatever was written. With the default empty input, a program that
        // reads its standard input sees the end at once instead of waiting for a line.
        program.closeWriteChannel();
        // No event loop runs here, so this wait also delivers the buffered input to the child. If
        // the 30 seconds run out, the QProcess destructor kills the child on return.
        if (!program.waitForFinished(30000))
            return ran;
        // exitCode() means something only after a normal exit, so a crash gets a value of its own.
        ran.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
        ran.out = QString::fromUtf8(program.readAllStandardOutput());
        ran.err = QString::fromUtf8(program.readAllStandardError());
        return ran;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        QVERIFY2(CupsTestQueues::available(&whyNot), qPrintable(whyNot));
        QVERIFY(m_dir.isValid());
        QVERIFY(usePrivateHomeAt(m_dir.filePath(u"home"_s)));
        QVERIFY2(m_backend.start({u"--interval-ms"_s, u"3600000"_s}),
                 qPrintable(m_backend.error()));
        QFile file(passwordFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The newline ends the line and is not part of the password, just as in the input piped to
        // --sign-in.
        file.write(password.toUtf8() + '\n');
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    void wrongPasswordIsRefusedInWords()
    {
        // A sign-in the backend refuses ends with 1; unusable options or a missing password end
        // with 2, as the later tests check.
        const Ran ran = run({u"--sign-in"_s, email}, "not-the-password\n");
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains(u"Revise su cuenta y contraseña"_s), qPrintable(ran.err));
        // A failed sign-in must leave no email behind. This holds only while no earlier test has
        // signed in.
        SettingsPreferencesStore preferences;
        QCOMPARE(TestSupport::waitForTask(preferences.readString(RememberedKeys::savedEmail)),
                 std::nullopt);
    }

    void signInRemembersTheEmailAndSaysHowToKeepThePassword()
    {
        const Ran ran = run({u"--sign-in"_s, email}, password.toUtf8() + '\n');
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QVERIFY(ran.out.contains(u"Iniciaste sesión como "_s + email));
        // No session bus: no credential store to keep it in.
        QVERIFY2(ran.out.contains(u"--password-file"_s), qPrintable(ran.out));
        // The password may appear on neither stream, not even in the advice on how to keep it.
        QVERIFY(!ran.out.contains(password) && !ran.err.contains(password));
        SettingsPreferencesStore preferences;
        QCOMPARE(TestSupport::waitForTask(preferences.readString(RememberedKeys::savedEmail)),
                 email);
    }

    // With a credential store, the password goes where the login screen keeps it, and the
    // listing signs in with it, with no password file.
    void signInKeepsThePasswordWhereTheLoginScreenReadsIt()
    {
        // Without a bus address in the test's own environment, the child would have none to
        // inherit, and the checks below would fail for a less obvious reason.
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"),
                 "run under tools/with-keyring");
        const Ran ran = run({u"--sign-in"_s, email}, password.toUtf8() + '\n', true);
        QVERIFY2(ran.status == 0, qPrintable(ran.err));
        QVERIFY2(ran.out.contains(u"Contraseña guardada en el almacén de credenciales"_s),
                 qPrintable(ran.out));
        KeychainCredentialStore credentials;
        QCOMPARE(TestSupport::waitForTask(credentials.read(RememberedKeys::savedPassword)),
                 password);
        const Ran shops = run({u"--list-shops"_s}, {}, true);
        QVERIFY2(shops.status == 0, qPrintable(shops.err));
        QVERIFY(shops.out.startsWith(u"1\tPanadería Centro\n"_s));
        // Serves as clean-up and as the set-up of the next run, which must find no stored
        // password.
        QVERIFY(TestSupport::waitForTask(credentials.remove(RememberedKeys::savedPassword)));
        // Without it and without a file, the listing says what is missing.
        const Ran none = run({u"--list-shops"_s}, {}, true);
        QCOMPARE(none.status, 2);
        QVERIFY2(none.err.contains(u"--password-file"_s), qPrintable(none.err));
    }

    void shopChosenFromTheListIsTheWindowsChoice()
    {
        // No account is named here: the email comes from the earlier sign-in, and the password
        // from the file, as this run has no keyring.
        const Ran shops = run({u"--list-shops"_s, u"--password-file"_s, passwordFile()});
        QVERIFY2(shops.status == 0, qPrintable(shops.err));
        const QStringList lines = shops.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({u"1\tPanadería Centro"_s, u"2\tCafé del Puerto"_s}));

        // Given neither a password file nor a keyring, so storing the choice must work without a
        // password.
        const Ran chosen = run({u"--shop"_s, u"2"_s});
        QVERIFY2(chosen.status == 0, qPrintable(chosen.err));
        // The window's shop selector, once signed in, restores it.
        SettingsPreferencesStore preferences;
        MyAppState appState;
        std::optional<Shop> restored;
        ShopDropdownState selector(appState, preferences,
                                   [&restored](const Shop &shop) { restored = shop; });
        // The selector already exists when the user arrives, as in the window. The shops are in
        // the order the listing printed them, so shop 2 is at index 1.
        appState.setUser(
            User{email, {Shop{1, u"Panadería Centro"_s}, Shop{2, u"Café del Puerto"_s}}});
        QTRY_VERIFY(restored.has_value());
        QCOMPARE(restored->id, 2);
        QCOMPARE(selector.currentIndex(), 1);

        // Back to the first shop, so that the second does not stay chosen for the tests that
        // follow.
        QVERIFY2(run({u"--shop"_s, u"1"_s}).status == 0, "--shop 1");
    }

    void printerAndCopiesChosenHereAreTheDisplaysChoice()
    {
        const Ran printers = run({u"--list-printers"_s});
        QVERIFY2(printers.status == 0, qPrintable(printers.err));
        // The tab before and the line break after make the match cover the whole last column, not
        // just part of a longer address.
        QVERIFY2(printers.out.contains(u'\t' + CupsTestQueues::a4 + u'\n'),
                 qPrintable(printers.out));

        QVERIFY(run({u"--printer"_s, u"7="_s + CupsTestQueues::a4}).status == 0);
        QVERIFY(run({u"--copies"_s, u"7=3"_s}).status == 0);

        SettingsPreferencesStore preferences;
        SystemPrintingService printing;
        std::optional<PrinterEntry> chosen;
        // The key comes from the display page itself, so a command that wrote under another key
        // would leave this selector without the printer.
        PrinterDropdownState printer(
            printing, preferences, DisplayPageState::printerKey(7),
            [&chosen](std::optional<PrinterEntry> entry) { chosen = std::move(entry); });
        QTRY_VERIFY_WITH_TIMEOUT(chosen.has_value(), 20000);
        QCOMPARE(chosen->url, CupsTestQueues::a4);
        int copies = 0;
        CopiesDropdownState copiesSelector(preferences, DisplayPageState::copiesKey(7),
                                           [&copies](int n) { copies = n; });
        QTRY_COMPARE(copiesSelector.copies(), 3);

        const Ran displays = run({u"--list-displays"_s});
        QVERIFY2(displays.status == 0, qPrintable(displays.err));
        QVERIFY2(displays.out.contains(u"7\tMostrador\timpresora: "_s + CupsTestQueues::a4 +
                                       u"\tcopias: 3\n"_s),
                 qPrintable(displays.out));
        // Nothing was stored for display 8, so it shows the defaults: no printer and one copy.
        QVERIFY2(displays.out.contains(u"8\tCocina\timpresora: ninguna\tcopias: 1\n"_s),
                 qPrintable(displays.out));

        // "ninguna" as the window's "Ninguna": the display's printer is forgotten.
        QVERIFY(run({u"--printer"_s, u"7="_s}).status == 0);
        // The key must be gone, not hold an empty string. The copies of display 7 stay at 3, which
        // the next test relies on.
        QCOMPARE(TestSupport::waitForTask(preferences.readString(DisplayPageState::printerKey(7))),
                 std::nullopt);
    }

    // Each row pairs refused options with words the error must contain: the option that lists
    // valid values, the expected form, or the allowed range. For copies, 0 and 6 are the nearest
    // values outside 1 to 5.
    void refusesWhatTheWindowWouldNotOffer_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("said");
        QTest::newRow("printer not on this computer")
            << QStringList{u"--printer"_s, u"7=NoSuchQueue"_s} << u"--list-printers"_s;
        QTest::newRow("printer without a display")
            << QStringList{u"--printer"_s, CupsTestQueues::a4} << u"DISPLAY_ID=URL"_s;
        QTest::newRow("too many copies") << QStringList{u"--copies"_s, u"7=6"_s} << u"1 a 5"_s;
        QTest::newRow("no copies") << QStringList{u"--copies"_s, u"7=0"_s} << u"1 a 5"_s;
        QTest::newRow("shop that is no number")
            << QStringList{u"--shop"_s, u"Centro"_s} << u"--list-shops"_s;
    }

    void refusesWhatTheWindowWouldNotOffer()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, said);
        SettingsPreferencesStore preferences;
        // Read before the run and compared after it, so the check holds whatever printer, or none,
        // was stored.
        const auto before =
            TestSupport::waitForTask(preferences.readString(DisplayPageState::printerKey(7)));
        const Ran ran = run(options);
        QCOMPARE(ran.status, 2);
        QVERIFY2(ran.err.contains(said), qPrintable(ran.err));
        QCOMPARE(TestSupport::waitForTask(preferences.readString(DisplayPageState::printerKey(7))),
                 before);
        // The 3 was stored by the previous test, so this function fails when run alone. A refused
        // 6 or 0 must neither replace it nor be clamped to 5 or 1.
        QCOMPARE(TestSupport::waitForTask(preferences.readInt(DisplayPageState::copiesKey(7))),
                 std::optional<qint64>(3));
    }
};

QTEST_GUILESS_MAIN(TestSetupCommands)
#include "tst_setup_commands.moc"
