#pragma once

#include <QByteArray>
#include <QString>

// The backend's answers to the sign-in and to the update check, as the tests serve them (a
// display's printings are in printings_answer.h).

// The sign-in answer for a user without shops.
[[nodiscard]] QByteArray signInAnswer(const QString &email);
// An update manifest announcing version, with an address and notes ("Mejoras").
[[nodiscard]] QByteArray manifestAnswer(const QString &version);
