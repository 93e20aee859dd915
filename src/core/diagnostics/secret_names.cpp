#include "secret_names.h"

#include <QString>

#include <array>

using namespace Qt::StringLiterals;

namespace quelmora {

bool namesASecret(QStringView key)
{
    static constexpr std::array parts = {u"password", u"passwd",     u"pwd",     u"token",
                                         u"secret",   u"credential", u"auth",    u"cookie",
                                         u"session",  u"apikey",     u"api_key", u"private"};
    for (const char16_t *part : parts) {
        if (key.contains(QStringView(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace quelmora
