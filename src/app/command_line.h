#pragma once

class QCommandLineParser;

// Adds the program's options to parser: help, version, the endpoint settings, the run without
// a window and the set-up options.
void addProgramOptions(QCommandLineParser &parser);

// Whether the arguments ask only for --help, --help-all or --version. Those are answered
// without a display, so main() reads the arguments before any application object exists.
// Arguments that do not parse count as a run with a window: the QApplication takes Qt's own
// options (-platform, -style) out of them first, and the parser reports what is left.
[[nodiscard]] bool asksOnlyForInformation(int argc, char *argv[]);

// Whether the arguments ask for the run without a window (--headless) or for a set-up or status
// option, which need no display server and get no QApplication. Arguments that do not parse
// count as a run with a window.
[[nodiscard]] bool asksForRunWithoutWindow(int argc, char *argv[]);
