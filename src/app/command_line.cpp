#include "command_line.h"

#include "net/endpoint_settings.h"
#include "setup_commands.h"
#include "state/app_root.h"

#include <QCommandLineParser>
#include <QStringList>

using namespace Qt::StringLiterals;

void addProgramOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(quelmora::AppRoot::applicationTitle());
    parser.addHelpOption();
    parser.addVersionOption();
    quelmora::EndpointSettings::addOptions(parser);
    // One line each in --help: names of at most 21 characters, short descriptions.
    parser.addOptions({
        {u"headless"_s, u"Print with no window, tray or display server."_s},
        {u"password-file"_s, u"With --headless: the password's file (mode 600)."_s, u"F"_s},
    });
    quelmora::SetupCommands::addOptions(parser);
}

namespace {

// Parses the arguments into parser as main() will; false when they do not parse.
bool parses(QCommandLineParser &parser, int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    addProgramOptions(parser);
    return parser.parse(arguments);
}

} // namespace

bool asksOnlyForInformation(int argc, char *argv[])
{
    QCommandLineParser parser;
    if (!parses(parser, argc, argv))
        return false;
    return parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s) || parser.isSet(u"version"_s);
}

bool asksForRunWithoutWindow(int argc, char *argv[])
{
    QCommandLineParser parser;
    return parses(parser, argc, argv) &&
           (parser.isSet(u"headless"_s) || quelmora::SetupCommands::isAsked(parser));
}
