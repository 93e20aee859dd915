#include "net/http_exchange.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quelmora {

namespace {

// Whether the reply's error still leaves a complete answer: Qt raises these for an HTTP status
// it received in full (4xx as content errors, 400 as an invalid operation, 5xx as server
// errors). Everything else is a failure even when a status arrived: network, proxy and TLS
// errors, a resend that could not happen, a protocol violation, or an exchange that broke off
// mid-body.
bool isAnswer(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return true;
    case QNetworkReply::ContentReSendError:
        return false;
    default:
        break;
    }
    const bool contentError =
        error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
    const bool serverError =
        error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return contentError || serverError;
}

} // namespace

HttpExchange::HttpExchange(QNetworkReply *reply, std::chrono::milliseconds timeLimit,
                           qint64 bodyLimit)
    : NetworkExchange(timeLimit)
    , m_reply(reply)
    , m_bodyLimit(bodyLimit)
{
    // Without a bound the network stack keeps reading ahead of us however fast the peer sends;
    // with one it waits until takeBody() has made room.
    reply->setReadBufferSize(readBufferSize);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpExchange::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpExchange::takeBody);
    // Connected to the reply itself so that it goes away even after this exchange has settled.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this, &HttpExchange::onReplyFinished);
    connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors = errors; });
    connect(reply, &QObject::destroyed, this,
            [this] { settle(RequestFailure::connectionFailure(u"request cancelled"_s)); });
}

void HttpExchange::onReplyFinished()
{
    if (isSettled())
        return;
    takeBody();
    if (!isSettled())
        settle(readReply());
}

void HttpExchange::onMetaData()
{
    // A declared length over the limit fails before any of the body is read.
    bool known = false;
    const qint64 declared =
        m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > m_bodyLimit)
        failOverLimit();
}

void HttpExchange::takeBody()
{
    if (isSettled() || !m_reply)
        return;
    if (m_body.size() + m_reply->bytesAvailable() > m_bodyLimit) {
        failOverLimit();
        return;
    }
    m_body += m_reply->readAll();
}

void HttpExchange::failOverLimit()
{
    abandon();
    m_body = QByteArray();
    settle(RequestFailure::bodyOverLimit(m_bodyLimit));
}

void HttpExchange::abandon()
{
    if (!m_reply)
        return;
    // Cut loose first: the abort reports the reply as finished, which is no result of ours.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
}

Result<HttpAnswer> HttpExchange::readReply()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isAnswer(m_reply->error()))
        return connectionFailure();
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.headers = m_reply->rawHeaderPairs();
    answer.body = std::move(m_body);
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
