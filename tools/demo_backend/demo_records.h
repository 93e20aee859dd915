#pragma once

#include <QDateTime>
#include <QString>

namespace quelmora {

// The demo backend's data, kept in memory for the life of the process.

struct DemoShop
{
    qint64 id = 0;
    QString name;
};

struct DemoDisplay
{
    qint64 id = 0;
    qint64 shopId = 0;
    QString name;
};

struct DemoPrinting
{
    qint64 id = 0;
    qint64 displayId = 0;
    QDateTime created;
    QString order;
    qint64 amount = 0; // whole pesos
    QString customer;
    QString status; // "to_print" until its ticket has been downloaded and printed
};

} // namespace quelmora
