/*
 * Shares one manager among a run of requests, then lets it go once its replies are destroyed.
 * Managers are children of the rotation, so one still held back by replies goes with it at the
 * latest.
 */
#include "net/network_manager_rotation.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <memory>

namespace quelmora {

NetworkManagerRotation::NetworkManagerRotation(int requestsPerManager, QObject *parent)
    : QObject(parent)
    , m_requestsPerManager(std::max(1, requestsPerManager))
{}

QNetworkAccessManager *NetworkManagerRotation::managerForRequest()
{
    // Checked before counting: with a limit of 2, requests 1 and 2 share a manager and request 3
    // gets a fresh one.
    if (m_current && m_requestsOnCurrent >= m_requestsPerManager) {
        retire(m_current);
        m_current = nullptr;
    }
    if (!m_current) {
        m_current = new QNetworkAccessManager(this);
        m_requestsOnCurrent = 0;
    }
    ++m_requestsOnCurrent;
    return m_current;
}

void NetworkManagerRotation::retire(QNetworkAccessManager *manager)
{
    // Replies are children of their manager; each one still alive holds the manager back.
    const QList<QNetworkReply *> replies =
        manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    if (replies.isEmpty()) {
        manager->deleteLater();
        return;
    }
    // One counter shared by the lambdas of all these replies; the last reply destroyed brings it
    // to zero.
    auto alive = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply *reply : replies) {
        connect(reply, &QObject::destroyed, manager, [manager, alive] {
            if (--*alive == 0)
                manager->deleteLater();
        });
    }
}

} // namespace quelmora
