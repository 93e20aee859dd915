#pragma once

class QCommandLineParser;

// Adds the program's options to parser: help, version, the endpoint settings and the run
// without a window.
void addProgramOptions(QCommandLineParser &parser);

// Whether the arguments ask only for --help, --help-all or --version. Those are answered
// without a display, so main() reads the arguments before any application object exists.
// Arguments that do not parse count as a run with a window: the QApplication takes Qt's own
// options (-platform, -style) out of them first, and the parser reports what is left.
[[nodiscard]] bool asksOnlyForInformation(int argc, char *argv[]);

// Whether the arguments ask for the run without a window (--headless), which needs no display
// server and gets no QApplication. Arguments that do not parse count as a run with a window.
[[nodiscard]] bool asksForHeadlessRun(int argc, char *argv[]);
