#pragma once

// How the program starts at login on the platform it is built for: the per-user Run entry in
// Windows' registry, an XDG autostart entry elsewhere. Both offer forUser(), exists(), create()
// and remove().

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "stores/run_key_entry.h"
#else
#include "stores/autostart_entry.h"
#endif

namespace quelmora {

#ifdef Q_OS_WIN
using SystemAutostart = RunKeyEntry;
#else
using SystemAutostart = AutostartEntry;
#endif

} // namespace quelmora
