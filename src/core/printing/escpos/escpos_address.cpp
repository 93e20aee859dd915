/*
 * Converts between a receipt printer's url, the text an operator types and the fields of an
 * address. fromUrl() and fromTyped() both give nothing unless host, port and width pass the same
 * limits, and url() writes the fields back in the form fromUrl() reads. Nothing is looked up on
 * the network: a host is judged by its spelling alone.
 */
#include "printing/escpos/escpos_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

const QString scheme = u"escpos"_s;

bool usableDots(int dots)
{
    // A raster row is sent in whole bytes of 8 dots: 576 passes as 72 bytes, 580 is refused.
    return dots >= 8 && dots <= 4096 && dots % 8 == 0;
}

// A host name of letters, digits, dots and hyphens, or an IP address.
bool usableHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    if (QHostAddress address; address.setAddress(host))
        return true;
    // Every label must begin and end with a letter or digit: "till-2.shop" matches, "-till" and
    // "till..shop" do not.
    static const QRegularExpression name(u"^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                         "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"_s);
    return name.match(host).hasMatch();
}

} // namespace

bool EscPosAddress::isEscPosUrl(const QString &url)
{
    // Looks at the prefix only, so a url accepted here can still be refused by fromUrl().
    return url.startsWith(scheme + u"://"_s, Qt::CaseInsensitive);
}

std::optional<EscPosAddress> EscPosAddress::fromUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    EscPosAddress address;
    address.host = parsed.host();
    const int port = parsed.port(defaultPort);
    bool dotsRead = false;
    // The width has no default in a url: without a readable dots item dotsRead stays false and the
    // url is refused, whereas a missing port becomes defaultPort.
    address.dots = QUrlQuery(parsed).queryItemValue(u"dots"_s).toInt(&dotsRead);
    if (!usableHost(address.host) || port <= 0 || port > 65535 || !dotsRead ||
        !usableDots(address.dots))
        return std::nullopt;
    address.port = quint16(port);
    return address;
}

std::optional<EscPosAddress> EscPosAddress::fromTyped(const QString &typed, int dots)
{
    if (!usableDots(dots))
        return std::nullopt;
    const QString text = typed.trimmed();
    EscPosAddress address;
    address.dots = dots;
    QString portText;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        // "[fe80::1]:9100" has its bracket at 8, so the host is the 7 characters "fe80::1" and the
        // rest is ":9100".
        address.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return std::nullopt;
        portText = rest.mid(1);
        if (!QHostAddress(address.host).isNull() &&
            QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (text.count(u':') > 1) {
        // A bare IPv6 address has no port.
        address.host = text;
        if (QHostAddress(address.host).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const qsizetype colon = text.indexOf(u':');
        address.host = colon < 0 ? text : text.left(colon);
        portText = colon < 0 ? QString() : text.mid(colon + 1);
        if (colon >= 0 && portText.isEmpty())
            return std::nullopt;
    }
    if (!portText.isEmpty()) {
        bool read = false;
        const int port = portText.toInt(&read);
        if (!read || port <= 0 || port > 65535)
            return std::nullopt;
        address.port = quint16(port);
    }
    // Spellings of one address end as one text, so they give one url(): "FE80:0:0:0:0:0:0:1"
    // becomes "fe80::1", and a name goes to lower case.
    if (const QHostAddress ip(address.host); !ip.isNull())
        address.host = ip.toString();
    else
        address.host = address.host.toLower();
    // Checked once for the three branches above; blank input also ends here, as an empty host.
    if (!usableHost(address.host))
        return std::nullopt;
    return address;
}

QString EscPosAddress::url() const
{
    return scheme + u"://"_s + display() + u"?dots="_s + QString::number(dots);
}

QString EscPosAddress::display() const
{
    // Only an IPv6 host can hold a colon, since usableHost() allows none in a name; the brackets
    // keep the port apart from it.
    const bool v6 = host.contains(u':');
    return (v6 ? u"["_s + host + u"]"_s : host) + u":"_s + QString::number(port);
}

} // namespace quelmora
