#include "scripted_response.h"

ScriptedResponse ScriptedResponse::withBody(QByteArray body, QByteArray contentType, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.emplaceBack("Content-Type", std::move(contentType));
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::json(QByteArray body, int status)
{
    return withBody(std::move(body), "application/json", status);
}

ScriptedResponse ScriptedResponse::redirect(const QUrl &location, int status)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.emplaceBack("Location", location.toEncoded());
    return response;
}
