#pragma once

class QCommandLineParser;

namespace quelmora {

struct EndpointSettings;

// main()'s path for --headless, in a QCoreApplication: reads the password file, yields to a
// running instance, opens the log and the journal, and prints until SIGTERM or SIGINT. Yields
// the exit status: 0 after a stop, 2 when the password file or the set-up is not usable, 1 when
// the log cannot be opened.
[[nodiscard]] int runHeadless(const QCommandLineParser &parser, const EndpointSettings &endpoints);

} // namespace quelmora
