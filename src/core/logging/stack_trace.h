#pragma once

#include <QStringList>

namespace quelmora {

// The native call stack of the calling thread, one frame a line, innermost first; empty where
// the platform offers no way to read it.
[[nodiscard]] QStringList nativeStackTrace();

} // namespace quelmora
