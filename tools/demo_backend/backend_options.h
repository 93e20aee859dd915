#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quelmora {

// The demo backend's command-line options.
struct BackendOptions
{
    quint16 port = 0; // 0: any free port, printed when listening
    QString certificateFile;
    QString keyFile;
    QString email = QStringLiteral("demo@quelmora.test");
    QString password = QStringLiteral("demo1234");
    QString manifestVersion = QStringLiteral("9.9.0");
    // How often a new order appears, and how long after its ticket was downloaded a printing
    // is reported as printed.
    std::chrono::milliseconds newOrderInterval{20000};
    std::chrono::milliseconds printedDelay{15000};
    // A third shop, "Sucursal Grande", with this many displays ("Caja 1", ...), each listing
    // largeShopRows printed orders: the size of a busy shop, for measurements. None by default.
    int largeShopDisplays = 0;
    int largeShopRows = 0;

    // The options from the arguments; on a usage error prints it to stderr and returns none.
    [[nodiscard]] static std::optional<BackendOptions> parse(const QStringList &arguments);
};

} // namespace quelmora
