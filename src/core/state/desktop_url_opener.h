#pragma once

#include "url_opener.h"

namespace quelmora {

// Opens addresses with the desktop's default handler (the web browser for http and https).
class DesktopUrlOpener : public UrlOpener
{
    Q_OBJECT

public:
    using UrlOpener::UrlOpener;

    void open(const QUrl &url) override;
};

} // namespace quelmora
