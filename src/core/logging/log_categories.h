#pragma once

#include <QLoggingCategory>

// Defined in the header, so that every area can trace without linking the logging library.
// QtInfoMsg: debug messages are off by default, as they are for Qt's own "qt." categories.
#define QUELMORA_LOGGING_CATEGORY(function, categoryName)                                          \
    inline const QLoggingCategory &function()                                                      \
    {                                                                                              \
        static const QLoggingCategory category(categoryName, QtInfoMsg);                           \
        return category;                                                                           \
    }

namespace quelmora {

// One logging category per area of the program, for developer traces such as
// `qCDebug(lcNet) << "..."`. Their debug messages are off unless QT_LOGGING_RULES turns them on
// ("quelmora.net.debug=true", or "quelmora.*.debug=true" for all); info and above are on. What
// they print reaches the program's log through the Qt message route (qt_message_route.h), led by
// the category's name. The records that operators rely on are logged through `logger`, never
// through these.
QUELMORA_LOGGING_CATEGORY(lcApp, "quelmora.app")           // start-up, window, tray, one instance
QUELMORA_LOGGING_CATEGORY(lcNet, "quelmora.net")           // requests and their transfers
QUELMORA_LOGGING_CATEGORY(lcPrinting, "quelmora.printing") // printers and print jobs
QUELMORA_LOGGING_CATEGORY(lcJournal, "quelmora.journal")   // the print journal
QUELMORA_LOGGING_CATEGORY(lcTickets, "quelmora.tickets")   // the ticket pipeline
QUELMORA_LOGGING_CATEGORY(lcServices, "quelmora.services") // pollers, the update check
QUELMORA_LOGGING_CATEGORY(lcStores, "quelmora.stores")     // preferences, credentials, autostart
QUELMORA_LOGGING_CATEGORY(lcDiagnostics, "quelmora.diagnostics") // the diagnostics bundle
QUELMORA_LOGGING_CATEGORY(lcUi, "quelmora.ui")                   // screens, pages and their state

} // namespace quelmora

#undef QUELMORA_LOGGING_CATEGORY
