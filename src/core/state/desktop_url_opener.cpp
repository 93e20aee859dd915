#include "desktop_url_opener.h"

#include <QDesktopServices>

namespace quelmora {

void DesktopUrlOpener::open(const QUrl &url)
{
    // Whether a browser took it is deliberately not looked at.
    QDesktopServices::openUrl(url);
}

} // namespace quelmora
