#include "demo_server.h"

#include "demo_catalogue.h"
#include "event_log.h"
#include "ticket_pdf.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse error(const QString &message, Status status)
{
    return QHttpServerResponse(QJsonObject{{u"error"_s, message}}, status);
}

} // namespace

DemoServer::DemoServer(DemoCatalogue &catalogue, Account account, QString manifestVersion,
                       QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
    , m_account(std::move(account))
    , m_manifestVersion(std::move(manifestVersion))
{
    addRoutes();
}

quint16 DemoServer::listen(const QSslCertificate &certificate, const QSslKey &key, quint16 port)
{
    m_server.sslSetup(certificate, key);
    m_port = m_server.listen(QHostAddress::LocalHost, port);
    return m_port;
}

QString DemoServer::origin() const
{
    return u"https://127.0.0.1:%1"_s.arg(m_port);
}

void DemoServer::addRoutes()
{
    using Method = QHttpServerRequest::Method;
    m_server.route(u"/api/v1/users/authenticate"_s, Method::Post,
                   [this](const QHttpServerRequest &request) { return authenticate(request); });
    m_server.route(u"/api/v1/displays/<arg>/get_by_shop"_s, Method::Get,
                   [this](qint64 shopId) { return displays(shopId); });
    m_server.route(u"/api/v1/displays/<arg>/manage_printing"_s, Method::Get,
                   [this](qint64 displayId) { return printings(displayId); });
    m_server.route(u"/admin/printings/<arg>/print.pdf"_s, Method::Get,
                   [this](qint64 printingId) { return ticket(printingId); });
    m_server.route(u"/assets/apps/latest.json"_s, Method::Get, [this] { return manifest(); });
    m_server.route(u"/descargas"_s, Method::Get, [] { return downloadPage(); });
}

QHttpServerResponse DemoServer::authenticate(const QHttpServerRequest &request) const
{
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const QString email = body.value(u"email"_s).toString();
    if (email != m_account.email || body.value(u"password"_s).toString() != m_account.password) {
        EventLog::write(u"sign-in refused for \"%1\""_s.arg(email));
        return error(u"Invalid email or password"_s, Status::Unauthorized);
    }
    QJsonArray shops;
    for (const DemoShop &shop : m_catalogue.shops())
        shops.append(QJsonObject{{u"id"_s, shop.id}, {u"name"_s, shop.name}});
    EventLog::write(u"signed in %1"_s.arg(email));
    return QHttpServerResponse(
        QJsonObject{{u"id"_s, 1}, {u"email"_s, m_account.email}, {u"shops"_s, shops}});
}

QHttpServerResponse DemoServer::displays(qint64 shopId) const
{
    if (!m_catalogue.hasShop(shopId))
        return error(u"Shop not found"_s, Status::NotFound);
    QJsonArray result;
    for (const DemoDisplay &display : m_catalogue.displaysOfShop(shopId))
        result.append(QJsonObject{{u"id"_s, display.id}, {u"name"_s, display.name}});
    return QHttpServerResponse(result);
}

QHttpServerResponse DemoServer::printings(qint64 displayId) const
{
    if (!m_catalogue.hasDisplay(displayId))
        return error(u"Display not found"_s, Status::NotFound);
    QJsonArray rows;
    for (const DemoPrinting &printing : m_catalogue.printingsOfDisplay(displayId)) {
        rows.append(QJsonArray{printing.created.toString(u"dd/MM/yyyy HH:mm"_s), printing.order,
                               DemoCatalogue::formatAmount(printing.amount), printing.customer,
                               printing.status, printing.id});
    }
    return QHttpServerResponse(QJsonObject{{u"data"_s, rows}});
}

QHttpServerResponse DemoServer::ticket(qint64 printingId) const
{
    const DemoPrinting *printing = m_catalogue.printing(printingId);
    if (!printing)
        return QHttpServerResponse("text/plain", "Printing not found\n", Status::NotFound);
    const DemoShop *shop = m_catalogue.shopOfDisplay(printing->displayId);
    const QByteArray pdf = TicketPdf(*printing, shop ? shop->name : QString()).render();
    if (pdf.isEmpty())
        return QHttpServerResponse("text/plain", "Ticket could not be rendered\n",
                                   Status::InternalServerError);
    EventLog::write(
        u"ticket of printing %1 (order %2) downloaded"_s.arg(printingId).arg(printing->order));
    m_catalogue.noteTicketDownloaded(printingId);
    return QHttpServerResponse("application/pdf", pdf);
}

QHttpServerResponse DemoServer::manifest() const
{
    EventLog::write(u"update manifest sent (version %1)"_s.arg(m_manifestVersion));
    return QHttpServerResponse(QJsonObject{
        {u"version"_s, m_manifestVersion},
        {u"url"_s, origin() + u"/descargas"_s},
        {u"notes"_s, u"Impresión automática más rápida.\nCorrecciones en el selector de "
                     "impresoras."_s}});
}

QHttpServerResponse DemoServer::downloadPage()
{
    return QHttpServerResponse("text/html; charset=utf-8",
                               u"<!doctype html><title>Descargas</title>"
                               "<h1>Descargas</h1><p>Esta es la página de descarga de la demo: "
                               "no hay ningún instalador.</p>"_s.toUtf8());
}

} // namespace quelmora
