#pragma once

#include <QString>

#include <optional>

namespace quelmora {

// Where a network receipt printer listens and how wide its paper prints, as one url:
// "escpos://HOST:PORT?dots=N", an IPv6 host in brackets. The url is the printer's identity in
// the preferences and the journal, so the same printer always gives the same url.
struct EscPosAddress
{
    static constexpr quint16 defaultPort = 9100;
    // Printable dots across 80 mm and 58 mm paper at 203 dpi.
    static constexpr int dots80mm = 576;
    static constexpr int dots58mm = 384;

    QString host;
    quint16 port = defaultPort;
    int dots = dots80mm;

    [[nodiscard]] static bool isEscPosUrl(const QString &url);
    // Nothing when url is not a usable printer url: another scheme, no host, a port of 0 or a
    // width that is not a whole number of bytes between 8 and 4096 dots.
    [[nodiscard]] static std::optional<EscPosAddress> fromUrl(const QString &url);
    // What an operator writes, "host", "host:port", "[v6]:port" or a bare IPv6 address; nothing
    // when it names no usable host.
    [[nodiscard]] static std::optional<EscPosAddress> fromTyped(const QString &typed, int dots);

    [[nodiscard]] QString url() const;
    // HOST:PORT as written in the log.
    [[nodiscard]] QString display() const;

    friend bool operator==(const EscPosAddress &, const EscPosAddress &) = default;
};

} // namespace quelmora
