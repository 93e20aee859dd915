#pragma once

#include <QString>

namespace quelmora::RememberedKeys {

// Preferences: the trimmed e-mail of the last successful sign-in (string).
inline const QString savedEmail = QStringLiteral("saved_email");
// Credential store: the password of that sign-in.
inline const QString savedPassword = QStringLiteral("saved_password");
// Preferences: the id of the last shop chosen by hand (integer).
inline const QString savedShopId = QStringLiteral("saved_shop_id");
// Preferences: the url of the test page's printer (string).
inline const QString printerPage = QStringLiteral("printer_page");

// Preferences: the url of a display's printer (string), e.g. "printer_display_7".
[[nodiscard]] QString printerDisplay(qint64 displayId);
// Preferences: how many copies of each ticket a display prints (integer), e.g. "copies_display_7".
[[nodiscard]] QString copiesDisplay(qint64 displayId);

} // namespace quelmora::RememberedKeys
