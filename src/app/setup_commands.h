#pragma once

class QCommandLineParser;

namespace quelmora {

struct EndpointSettings;

// The command-line options that do one thing and end, with no window and no display server:
// --status asks the running instance; --sign-in, --list-shops, --shop, --list-displays,
// --list-printers, --printer and --copies set the counter up in the same preferences (and
// credential store) the window uses, so that either one opens as the other left it.
namespace SetupCommands {

// Adds the options to parser.
void addOptions(QCommandLineParser &parser);
// Whether the parsed arguments ask for one of them.
[[nodiscard]] bool isAsked(const QCommandLineParser &parser);
// Runs the one asked for and yields the exit status: 0 done, 1 the backend or the printing
// system refused or failed, 2 an option or the set-up is not usable, 3 (--status) no instance
// runs. Plain lines go to standard output, problems to standard error.
[[nodiscard]] int run(const QCommandLineParser &parser, const EndpointSettings &endpoints);

} // namespace SetupCommands

} // namespace quelmora
