#include "command_line.h"

#include "net/endpoint_settings.h"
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
}

bool asksOnlyForInformation(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    addProgramOptions(parser);
    if (!parser.parse(arguments))
        return false;
    return parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s) || parser.isSet(u"version"_s);
}
