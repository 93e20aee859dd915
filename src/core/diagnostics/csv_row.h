#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quelmora {

// One field of a CSV file (RFC 4180): quoted when it holds a comma, a quotation mark, a line
// break or leading or trailing spaces, with quotation marks doubled.
[[nodiscard]] QString csvField(const QString &value);
// A field of text that came from outside (the backend, a printer): as csvField, and a text that
// a spreadsheet would take for a formula (starting with =, +, -, @, tab or carriage return)
// starts with an apostrophe, so that opening the file runs nothing.
[[nodiscard]] QString csvTextField(const QString &value);
// The fields as one CSV row in UTF-8, ended by CR LF.
[[nodiscard]] QByteArray csvRow(const QStringList &fields);

} // namespace quelmora
