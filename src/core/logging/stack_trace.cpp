#include "stack_trace.h"

// QUELMORA_NO_BACKTRACE forces the portable branch, so that platforms without <execinfo.h>
// (Windows, musl) are built on every build, not only there.
#if __has_include(<execinfo.h>) && !defined(QUELMORA_NO_BACKTRACE)
#include <execinfo.h>

#include <array>
#include <cstdlib>

#define QUELMORA_HAS_BACKTRACE 1
#endif

namespace quelmora {

QStringList nativeStackTrace()
{
    QStringList frames;
#ifdef QUELMORA_HAS_BACKTRACE
    std::array<void *, 64> addresses{};
    const int count = backtrace(addresses.data(), static_cast<int>(addresses.size()));
    char **symbols = backtrace_symbols(addresses.data(), count);
    if (symbols == nullptr)
        return frames;
    for (int i = 0; i < count; ++i)
        frames.append(QString::fromLocal8Bit(symbols[i]));
    std::free(symbols);
#endif
    return frames;
}

} // namespace quelmora
