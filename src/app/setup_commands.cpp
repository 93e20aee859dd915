#include "setup_commands.h"

#include "engine/engine.h"
#include "net/backend_api.h"
#include "password_file.h"
#include "printing/system_printing_service.h"
#include "single_instance.h"
#include "state/copies_dropdown_state.h"
#include "stores/keychain_credential_store.h"
#include "stores/remembered_keys.h"
#include "stores/settings_preferences_store.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QProcessEnvironment>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace quelmora::SetupCommands {

namespace {

// The option's one step run to its end; its results need no default value.
template<typename T>
QCoro::Task<std::optional<T>> asOptional(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}

template<typename T>
T finish(QCoro::Task<T> task)
{
    return *QCoro::waitFor(asOptional(std::move(task)));
}

constexpr int done = 0;
constexpr int refused = 1;
constexpr int unusable = 2;
constexpr int noneRuns = 3;

const QStringList commandNames{u"status"_s,  u"sign-in"_s,       u"list-shops"_s,
                               u"shop"_s,    u"list-displays"_s, u"list-printers"_s,
                               u"printer"_s, u"copies"_s};

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(line));
}

int fail(int status, const QString &reason)
{
    std::fprintf(stderr, "quelmora-print-server: %s\n", qUtf8Printable(reason));
    return status;
}

// A line from standard input, not echoed when it is a terminal.
QString readSecretLine()
{
#ifdef Q_OS_UNIX
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::fprintf(stderr, "Contraseña: ");
        std::fflush(stderr);
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
#endif
    std::string line;
    std::getline(std::cin, line);
#ifdef Q_OS_UNIX
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
#endif
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The remembered e-mail's password: from the password file when one is given or handed by
// systemd, else from the credential store where the login screen keeps it.
Result<QString, Problem> rememberedPassword(const QCommandLineParser &parser)
{
    const QString option = parser.value(u"password-file"_s);
    const QString path = PasswordFile::locate(option, QProcessEnvironment::systemEnvironment());
    if (!path.isEmpty())
        return PasswordFile::read(path, option.isEmpty());
    if (KeychainCredentialStore::isReachable()) {
        KeychainCredentialStore credentials;
        auto reading = credentials.read(RememberedKeys::savedPassword);
        if (const std::optional<QString> password = finish(std::move(reading)))
            return *password;
    }
    return Problem(
        u"No hay contraseña recordada: use --sign-in CORREO o --password-file ARCHIVO"_s);
}

// The backend's refusal or failure in words.
QString refusalOf(const Result<HttpAnswer> &answer)
{
    if (!answer)
        return u"Error de conexión: "_s + answer.failure().description();
    if (answer->status == 401)
        return u"Revise su cuenta y contraseña"_s;
    return u"Error "_s + QString::number(answer->status);
}

Result<User, QString> signIn(Engine &engine, const QString &email, const QString &password)
{
    auto asking = engine.backend().authenticate(email, password);
    const Result<HttpAnswer> answer = finish(std::move(asking));
    if (!answer || answer->status != 200)
        return refusalOf(answer);
    Result<User> user = BackendApi::decodeUser(*answer);
    if (!user)
        return u"Error de conexión: "_s + user.failure().description();
    return std::move(user).value();
}

// "DISPLAY_ID=VALUE", the display's id positive.
std::optional<std::pair<qint64, QString>> displayAssignment(const QString &text)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals <= 0)
        return std::nullopt;
    bool isNumber = false;
    const qint64 displayId = text.left(equals).toLongLong(&isNumber);
    if (!isNumber || displayId <= 0)
        return std::nullopt;
    return std::pair{displayId, text.mid(equals + 1)};
}

int status()
{
    SingleInstance instance;
    const std::optional<QStringList> lines = instance.askRunningInstanceForStatus();
    if (!lines)
        return fail(noneRuns, u"El servidor de impresiones no está en marcha para este usuario"_s);
    for (const QString &line : *lines)
        say(line);
    return done;
}

int signInCommand(const QCommandLineParser &parser, Engine &engine,
                  SettingsPreferencesStore &preferences)
{
    const QString email = parser.value(u"sign-in"_s).trimmed();
    const QString password = readSecretLine();
    if (password.isEmpty())
        return fail(unusable, u"Ingresa una contraseña"_s);
    const Result<User, QString> user = signIn(engine, email, password);
    if (!user)
        return fail(refused, user.failure());
    auto remembering = preferences.writeString(RememberedKeys::savedEmail, email);
    if (!finish(std::move(remembering)))
        return fail(refused,
                    u"No se pudo recordar el correo en "_s + SettingsPreferencesStore::location());
    say(u"Iniciaste sesión como "_s + email);
    if (KeychainCredentialStore::isReachable()) {
        KeychainCredentialStore credentials;
        auto storing = credentials.write(RememberedKeys::savedPassword, password);
        if (finish(std::move(storing))) {
            say(u"Contraseña guardada en el almacén de credenciales"_s);
            return done;
        }
    }
    say(u"No hay almacén de credenciales: guarde la contraseña en un archivo que solo este "
        "usuario pueda leer, p. ej. \"(umask 077; cat > ~/.config/quelmora-password)\", y "
        "páselo con --password-file"_s);
    return done;
}

int listShops(const QCommandLineParser &parser, Engine &engine,
              SettingsPreferencesStore &preferences)
{
    auto reading = preferences.readString(RememberedKeys::savedEmail);
    const std::optional<QString> email = finish(std::move(reading));
    if (!email || email->isEmpty())
        return fail(unusable, u"No hay un correo recordado: use --sign-in CORREO"_s);
    const Result<QString, Problem> password = rememberedPassword(parser);
    if (!password)
        return fail(unusable, password.failure().message());
    const Result<User, QString> user = signIn(engine, *email, *password);
    if (!user)
        return fail(refused, user.failure());
    for (const Shop &shop : user->shops)
        say(QString::number(shop.id) + u'\t' + shop.name);
    return done;
}

int listDisplays(Engine &engine, SettingsPreferencesStore &preferences)
{
    auto readingShop = preferences.readInt(RememberedKeys::savedShopId);
    const std::optional<qint64> shopId = finish(std::move(readingShop));
    if (!shopId)
        return fail(unusable, u"No hay una tienda recordada: use --shop ID"_s);
    auto asking = engine.backend().displaysOfShop(*shopId);
    const Result<HttpAnswer> answer = finish(std::move(asking));
    if (!answer || answer->status != 200)
        return fail(refused, refusalOf(answer));
    const Result<QList<Display>> displays = BackendApi::decodeDisplays(*answer);
    if (!displays)
        return fail(refused, u"Error de conexión: "_s + displays.failure().description());
    for (const Display &display : *displays) {
        auto readingPrinter = preferences.readString(RememberedKeys::printerDisplay(display.id));
        const std::optional<QString> printer = finish(std::move(readingPrinter));
        auto readingCopies = preferences.readInt(RememberedKeys::copiesDisplay(display.id));
        const std::optional<qint64> copies = finish(std::move(readingCopies));
        say(u"%1\t%2\timpresora: %3\tcopias: %4"_s.arg(
            QString::number(display.id), display.name,
            printer && !printer->isEmpty() ? *printer : u"ninguna"_s,
            QString::number(copies.value_or(CopiesDropdownState::minimumCopies))));
    }
    return done;
}

Result<QList<PrinterEntry>, QString> printers(Engine &engine)
{
    auto listing = engine.printing().listPrinters();
    const auto listed = finish(std::move(listing));
    if (!listed)
        return u"No se pudieron listar las impresoras: "_s + listed.failure().description();
    return listed.value();
}

int listPrinters(Engine &engine)
{
    const Result<QList<PrinterEntry>, QString> listed = printers(engine);
    if (!listed)
        return fail(refused, listed.failure());
    for (const PrinterEntry &printer : *listed)
        say(printer.name + u'\t' + printer.url);
    return done;
}

int choosePrinter(const QCommandLineParser &parser, Engine &engine,
                  SettingsPreferencesStore &preferences)
{
    const auto assignment = displayAssignment(parser.value(u"printer"_s));
    if (!assignment)
        return fail(unusable, u"--printer espera DISPLAY_ID=URL (URL vacía: ninguna)"_s);
    const auto &[displayId, url] = *assignment;
    const QString key = RememberedKeys::printerDisplay(displayId);
    if (url.isEmpty()) {
        auto forgetting = preferences.remove(key);
        if (!finish(std::move(forgetting)))
            return fail(refused,
                        u"No se pudo guardar en "_s + SettingsPreferencesStore::location());
        say(u"Display %1: impresora ninguna"_s.arg(displayId));
        return done;
    }
    const Result<QList<PrinterEntry>, QString> listed = printers(engine);
    if (!listed)
        return fail(refused, listed.failure());
    const bool known = std::any_of(listed->cbegin(), listed->cend(),
                                   [&](const PrinterEntry &printer) { return printer.url == url; });
    if (!known)
        return fail(unusable, u"La impresora %1 no está entre las de este equipo "
                              "(--list-printers las muestra)"_s.arg(url));
    auto storing = preferences.writeString(key, url);
    if (!finish(std::move(storing)))
        return fail(refused, u"No se pudo guardar en "_s + SettingsPreferencesStore::location());
    say(u"Display %1: impresora %2"_s.arg(QString::number(displayId), url));
    return done;
}

int chooseCopies(const QCommandLineParser &parser, SettingsPreferencesStore &preferences)
{
    const auto assignment = displayAssignment(parser.value(u"copies"_s));
    bool isNumber = false;
    const int copies = assignment ? assignment->second.toInt(&isNumber) : 0;
    if (!isNumber || copies < CopiesDropdownState::minimumCopies ||
        copies > CopiesDropdownState::maximumCopies)
        return fail(unusable, u"--copies espera DISPLAY_ID=N, con N de %1 a %2"_s
                                  .arg(CopiesDropdownState::minimumCopies)
                                  .arg(CopiesDropdownState::maximumCopies));
    auto storing = preferences.writeInt(RememberedKeys::copiesDisplay(assignment->first), copies);
    if (!finish(std::move(storing)))
        return fail(refused, u"No se pudo guardar en "_s + SettingsPreferencesStore::location());
    say(u"Display %1: %2 copias"_s.arg(assignment->first).arg(copies));
    return done;
}

int chooseShop(const QCommandLineParser &parser, SettingsPreferencesStore &preferences)
{
    bool isNumber = false;
    const qint64 shopId = parser.value(u"shop"_s).toLongLong(&isNumber);
    if (!isNumber || shopId <= 0)
        return fail(unusable, u"--shop espera el id de una tienda (--list-shops las muestra)"_s);
    auto storing = preferences.writeInt(RememberedKeys::savedShopId, shopId);
    if (!finish(std::move(storing)))
        return fail(refused, u"No se pudo guardar en "_s + SettingsPreferencesStore::location());
    say(u"Tienda %1"_s.arg(shopId));
    return done;
}

} // namespace

void addOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {u"status"_s, u"Show the running instance's displays."_s},
        {u"sign-in"_s, u"Sign in; the password is read from stdin."_s, u"EMAIL"_s},
        {u"list-shops"_s, u"List the remembered account's shops."_s},
        {u"shop"_s, u"Remember the shop to print for."_s, u"ID"_s},
        {u"list-displays"_s, u"List the shop's displays, printers, copies."_s},
        {u"list-printers"_s, u"List this computer's printers (name, url)."_s},
        {u"printer"_s, u"Remember a display's printer (empty: none)."_s, u"ID=URL"_s},
        {u"copies"_s, u"Remember a display's copies of a ticket (1-5)."_s, u"ID=N"_s},
    });
}

bool isAsked(const QCommandLineParser &parser)
{
    return std::any_of(commandNames.cbegin(), commandNames.cend(),
                       [&parser](const QString &name) { return parser.isSet(name); });
}

int run(const QCommandLineParser &parser, const EndpointSettings &endpoints)
{
    const qsizetype asked =
        std::count_if(commandNames.cbegin(), commandNames.cend(),
                      [&parser](const QString &name) { return parser.isSet(name); });
    if (asked != 1)
        return fail(unusable, u"Use una sola de estas opciones a la vez: --"_s +
                                  commandNames.join(u", --"_s));
    if (parser.isSet(u"status"_s))
        return status();
    SettingsPreferencesStore preferences;
    SystemPrintingService printing;
    Engine engine(endpoints, printing);
    if (parser.isSet(u"sign-in"_s))
        return signInCommand(parser, engine, preferences);
    if (parser.isSet(u"list-shops"_s))
        return listShops(parser, engine, preferences);
    if (parser.isSet(u"shop"_s))
        return chooseShop(parser, preferences);
    if (parser.isSet(u"list-displays"_s))
        return listDisplays(engine, preferences);
    if (parser.isSet(u"list-printers"_s))
        return listPrinters(engine);
    if (parser.isSet(u"printer"_s))
        return choosePrinter(parser, engine, preferences);
    return chooseCopies(parser, preferences);
}

} // namespace quelmora::SetupCommands
