#pragma once

#include <QString>

#include <source_location>
#include <string>
#include <string_view>

namespace quelmora {

// Describes the code that made a log call: its qualified function name followed by its source
// location, "Foo::bar (src/core/foo.cpp:42:9)". Empty when the function is unknown.
[[nodiscard]] QString describeCallSite(const std::source_location &where);
// Same, from a function signature as the compiler reports it, a file name and a line; a column
// of 0 is left out: "Foo::bar (src/core/foo.cpp:42)".
[[nodiscard]] QString describeCallSite(std::string_view function, std::string_view file, int line,
                                       int column = 0);

// The path of a source file relative to the source tree `sourceDir`, with forward slashes.
// Paths that lie outside the tree, or are relative already, are kept as they are.
[[nodiscard]] std::string sourceTreePath(std::string_view file, std::string_view sourceDir);

} // namespace quelmora
