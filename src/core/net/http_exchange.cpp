#include "net/http_exchange.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

QString describeLimit(std::chrono::milliseconds limit)
{
    if (limit.count() % 1000 == 0)
        return u"%1 s"_s.arg(limit.count() / 1000);
    return u"%1 ms"_s.arg(limit.count());
}

// Errors that Qt raises for an HTTP status it received in full; those are answers, not
// failures. Network-layer errors and malformed exchanges stay failures even with a status.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return true;
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return false;
    default:
        break;
    }
    return error > QNetworkReply::UnknownNetworkError;
}

} // namespace

HttpExchange::HttpExchange(QNetworkReply *reply, std::chrono::milliseconds timeLimit)
    : m_reply(reply)
    , m_timeLimit(timeLimit)
{
    // Connected to the reply itself so that it goes away even after this exchange has settled.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, &HttpExchange::onReplyFinished);
    connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
    connect(reply, &QObject::destroyed, this,
            [this] { settle(RequestFailure::connectionFailure(u"request cancelled"_s)); });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpExchange::onTimeLimit);
    m_timer.start(timeLimit);
}

Result<HttpAnswer> HttpExchange::result() const
{
    Q_ASSERT(m_result);
    return *m_result;
}

void HttpExchange::onReplyFinished()
{
    if (!isSettled())
        settle(readReply());
}

void HttpExchange::onTimeLimit()
{
    settle(RequestFailure::timeOut(u"timed out after "_s + describeLimit(m_timeLimit)));
}

void HttpExchange::settle(Result<HttpAnswer> result)
{
    if (isSettled())
        return;
    m_timer.stop();
    m_result = std::move(result);
    Q_EMIT settled();
}

Result<HttpAnswer> HttpExchange::readReply() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isStatusError(m_reply->error()))
        return connectionFailure();
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.headers = m_reply->rawHeaderPairs();
    answer.body = m_reply->readAll();
    return answer;
}

RequestFailure HttpExchange::connectionFailure() const
{
    switch (m_reply->error()) {
    case QNetworkReply::TooManyRedirectsError:
        return RequestFailure::connectionFailure(u"too many redirects: "_s +
                                                 m_reply->errorString());
    case QNetworkReply::SslHandshakeFailedError: {
        QStringList reasons;
        for (const QSslError &error : m_sslErrors)
            reasons.append(error.errorString());
        const QString reason = reasons.isEmpty() ? m_reply->errorString() : reasons.join(u"; "_s);
        return RequestFailure::connectionFailure(u"TLS handshake failed: "_s + reason);
    }
    default:
        break;
    }
    return RequestFailure::connectionFailure(u"connection failed: "_s + m_reply->errorString());
}

} // namespace quelmora
