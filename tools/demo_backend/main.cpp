/*
 * Starts the demo backend: it parses the options, loads the TLS certificate and key, fills a
 * catalogue, hooks its signals to the event log and serves it over HTTPS until the event loop
 * ends. Rejected options exit with 2, unreadable TLS files or a failed listen with 1.
 */
#include "backend_options.h"
#include "demo_catalogue.h"
#include "demo_server.h"
#include "event_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace quelmora;

namespace {

// A file that cannot be opened yields empty bytes, which later parse to no certificate or a null
// key.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The key file may hold an RSA or an elliptic-curve key.
QSslKey readKey(const QByteArray &pem)
{
    // QSslKey must be told the algorithm, so each is tried until one parses; a null key means
    // neither did.
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        QSslKey key(pem, algorithm, QSsl::Pem);
        if (!key.isNull())
            return key;
    }
    return {};
}

void announceEvents(const DemoCatalogue &catalogue)
{
    QObject::connect(&catalogue, &DemoCatalogue::orderAdded, [](const DemoPrinting &printing) {
        EventLog::write(u"new order %1 (printing %2) waiting on display %3"_s.arg(printing.order)
                            .arg(printing.id)
                            .arg(printing.displayId));
    });
    QObject::connect(&catalogue, &DemoCatalogue::printingPrinted, [](qint64 printingId) {
        EventLog::write(u"printing %1 is now printed"_s.arg(printingId));
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto options = BackendOptions::parse(app.arguments());
    if (!options)
        return 2;

    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readFile(options->certificateFile), QSsl::Pem);
    const QSslKey key = readKey(readFile(options->keyFile));
    // This one check covers missing and malformed files alike, and makes chain.first() below
    // valid.
    if (chain.isEmpty() || key.isNull()) {
        std::fprintf(stderr, "quelmora-demo-backend: cannot read the certificate or the key\n");
        return 1;
    }

    // Declared before the server, which keeps a reference to it, so that it is destroyed after the
    // server.
    DemoCatalogue catalogue(options->newOrderInterval, options->printedDelay);
    catalogue.addLargeShop(options->largeShopDisplays, options->largeShopRows);
    announceEvents(catalogue);
    DemoServer server(catalogue, {options->email, options->password}, options->manifestVersion);
    if (server.listen(chain.first(), key, options->port) == 0) {
        std::fprintf(stderr, "quelmora-demo-backend: cannot listen on 127.0.0.1 port %u\n",
                     unsigned(options->port));
        return 1;
    }
    // Read by tools/demo and the tests: keep the form of this first line.
    std::printf("listening on %s\n", qPrintable(server.origin()));
    std::printf("demo account: %s / %s\n", qPrintable(options->email),
                qPrintable(options->password));
    // A piped stdout is block-buffered, so without the flush a waiting parent process might not
    // see the address.
    std::fflush(stdout);
    return app.exec();
}
