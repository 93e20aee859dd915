#pragma once

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace quelmora {

class DemoCatalogue;

// The HTTPS side of the demo: the platform's API under /api/v1, the admin site's tickets under
// /admin and the update manifest under /assets/apps, all on 127.0.0.1.
class DemoServer : public QObject
{
    Q_OBJECT

public:
    struct Account
    {
        QString email;
        QString password;
    };

    DemoServer(DemoCatalogue &catalogue, Account account, QString manifestVersion,
               QObject *parent = nullptr);

    // Listens on 127.0.0.1; returns the port, or 0 when it cannot listen.
    [[nodiscard]] quint16 listen(const QSslCertificate &certificate, const QSslKey &key,
                                 quint16 port);
    [[nodiscard]] QString origin() const;

private:
    void addRoutes();
    [[nodiscard]] QHttpServerResponse authenticate(const QHttpServerRequest &request) const;
    [[nodiscard]] QHttpServerResponse displays(qint64 shopId) const;
    [[nodiscard]] QHttpServerResponse printings(qint64 displayId) const;
    [[nodiscard]] QHttpServerResponse ticket(qint64 printingId) const;
    [[nodiscard]] QHttpServerResponse manifest() const;
    [[nodiscard]] static QHttpServerResponse downloadPage();

    QHttpServer m_server;
    DemoCatalogue &m_catalogue;
    Account m_account;
    QString m_manifestVersion;
    quint16 m_port = 0;
};

} // namespace quelmora
