#include "net/desktop_proxy.h"

#include <QTest>

using namespace quelmora;

using namespace Qt::StringLiterals;

namespace {

// The desktop's proxy setting as the environment gives it (the proxy library reads it there when
// no desktop names one).
void setDesktopProxy(const QByteArray &url)
{
    qputenv("https_proxy", url);
    qunsetenv("HTTPS_PROXY");
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

QByteArray proxyOf(const std::optional<ProxyChoice> &choice)
{
    return choice ? choice->url : "none"_ba;
}

} // namespace

class TestDesktopProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A host's answer is kept: a changed setting reaches a host already asked for only once its
    // answer has aged, a host not asked for before at once, and asking the desktop directly
    // always.
    void answersAreKeptPerHost()
    {
        const QUrl shop(u"https://shop.example/api/v1/displays/7/manage_printing"_s);
        const QUrl sameHost(u"https://shop.example/admin/printings/1/print.pdf"_s);
        const QUrl otherPort(u"https://shop.example:8443/admin/printings/1/print.pdf"_s);
        const QUrl otherHost(u"https://updates.example/latest.json"_s);

        setDesktopProxy("http://127.0.0.1:3128");
        DesktopProxy proxies;
        QCOMPARE(proxyOf(proxies.choiceFor(shop)), "http://127.0.0.1:3128"_ba);

        setDesktopProxy("http://127.0.0.1:8080");
        QCOMPARE(proxyOf(DesktopProxy::askFor(shop)), "http://127.0.0.1:8080"_ba);
        QCOMPARE(proxyOf(proxies.choiceFor(shop)), "http://127.0.0.1:3128"_ba);
        QCOMPARE(proxyOf(proxies.choiceFor(sameHost)), "http://127.0.0.1:3128"_ba);
        QCOMPARE(proxyOf(proxies.choiceFor(otherPort)), "http://127.0.0.1:8080"_ba);
        QCOMPARE(proxyOf(proxies.choiceFor(otherHost)), "http://127.0.0.1:8080"_ba);
        // A new client asks anew.
        QCOMPARE(proxyOf(DesktopProxy().choiceFor(shop)), "http://127.0.0.1:8080"_ba);
    }
};

QTEST_GUILESS_MAIN(TestDesktopProxy)
#include "tst_desktop_proxy.moc"
