#pragma once

#include "common/problem.h"
#include "common/result.h"

#include <QProcessEnvironment>
#include <QString>

namespace quelmora {

// The password of an unattended run, read once at start from a file that only the program's
// user can read: the file given with --password-file, or the credential systemd hands the
// service ("password" in $CREDENTIALS_DIRECTORY).
namespace PasswordFile {

// The file to read: option when given, else the systemd credential when the service has one;
// empty when there is neither.
[[nodiscard]] QString locate(const QString &option, const QProcessEnvironment &environment);

// The file's first line (its line break dropped). Refused, with the file named and the command
// that fixes it, when its group or others have any permission on it or it belongs to another
// user: anyone else who can read it can sign in as the shop. systemd's credential is not
// examined (fromServiceCredentials): its folder is the service's alone, and systemd may grant
// the service's user through an ACL, which shows in the group bits.
[[nodiscard]] Result<QString, Problem> read(const QString &path,
                                            bool fromServiceCredentials = false);

} // namespace PasswordFile

} // namespace quelmora
