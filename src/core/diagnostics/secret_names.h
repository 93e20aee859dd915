#pragma once

#include <QStringView>

namespace quelmora {

// Whether a setting's name says it holds a secret (a password, a token, a key, a credential),
// in any case and as any part of the name: such a value is never copied into a diagnostics
// bundle.
[[nodiscard]] bool namesASecret(QStringView key);

} // namespace quelmora
