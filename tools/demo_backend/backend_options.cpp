#include "backend_options.h"

#include <QCommandLineParser>

#include <cstdio>
#include <tuple>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

std::optional<std::chrono::milliseconds> positiveMilliseconds(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(value);
}

std::optional<int> count(const QString &text, int maximum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > maximum)
        return std::nullopt;
    return value;
}

void complain(const QString &message)
{
    std::fprintf(stderr, "quelmora-demo-backend: %s\n", qPrintable(message));
}

} // namespace

std::optional<BackendOptions> BackendOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Demo backend, admin site and update manifest over HTTPS "
                                     "on 127.0.0.1."_s);
    parser.addHelpOption();
    const QCommandLineOption port(u"port"_s, u"Port to listen on; 0 picks a free one."_s, u"N"_s,
                                  u"0"_s);
    const QCommandLineOption cert(u"cert"_s, u"PEM certificate chain of the server."_s, u"FILE"_s);
    const QCommandLineOption key(u"key"_s, u"PEM private key of the server."_s, u"FILE"_s);
    const QCommandLineOption email(u"email"_s, u"E-mail of the demo account."_s, u"ADDRESS"_s);
    const QCommandLineOption password(u"password"_s, u"Password of the demo account."_s, u"TEXT"_s);
    const QCommandLineOption interval(u"interval-ms"_s, u"Period of new orders."_s, u"MS"_s);
    const QCommandLineOption printed(u"printed-delay-ms"_s,
                                     u"Delay from ticket download to \"printed\"."_s, u"MS"_s);
    const QCommandLineOption version(u"manifest-version"_s,
                                     u"Version announced by the update manifest."_s, u"VERSION"_s);
    const QCommandLineOption largeDisplays(
        u"large-shop-displays"_s, u"Displays of a third shop, \"Sucursal Grande\"."_s, u"N"_s);
    const QCommandLineOption largeRows(
        u"large-shop-rows"_s, u"Printed orders listed by each display of that shop."_s, u"N"_s);
    parser.addOptions(
        {port, cert, key, email, password, interval, printed, version, largeDisplays, largeRows});
    parser.process(arguments); // exits on --help and on unknown options

    BackendOptions options;
    bool ok = false;
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535) {
        complain(u"--port needs a number from 0 to 65535"_s);
        return std::nullopt;
    }
    options.port = quint16(portNumber);
    options.certificateFile = parser.value(cert);
    options.keyFile = parser.value(key);
    if (options.certificateFile.isEmpty() || options.keyFile.isEmpty()) {
        complain(u"--cert and --key are required"_s);
        return std::nullopt;
    }
    if (parser.isSet(email))
        options.email = parser.value(email);
    if (parser.isSet(password))
        options.password = parser.value(password);
    if (parser.isSet(version))
        options.manifestVersion = parser.value(version);
    for (const auto &[option, target] : {std::pair{&interval, &options.newOrderInterval},
                                         std::pair{&printed, &options.printedDelay}}) {
        if (!parser.isSet(*option))
            continue;
        const auto value = positiveMilliseconds(parser.value(*option));
        if (!value) {
            complain(
                u"--%1 needs a positive number of milliseconds"_s.arg(option->names().first()));
            return std::nullopt;
        }
        *target = *value;
    }
    for (const auto &[option, target, maximum] :
         {std::tuple{&largeDisplays, &options.largeShopDisplays, 500},
          std::tuple{&largeRows, &options.largeShopRows, 5000}}) {
        if (!parser.isSet(*option))
            continue;
        const auto value = count(parser.value(*option), maximum);
        if (!value) {
            complain(
                u"--%1 needs a number from 0 to %2"_s.arg(option->names().first()).arg(maximum));
            return std::nullopt;
        }
        *target = *value;
    }
    return options;
}

} // namespace quelmora
