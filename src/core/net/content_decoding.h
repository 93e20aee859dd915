#pragma once

#include "net/http_answer.h"
#include "net/result.h"

#include <QByteArray>

namespace quelmora {

// The content codings the client accepts, as its requests say in Accept-Encoding.
inline constexpr QByteArrayView acceptedContentCodings = "gzip, deflate";

// The body as the resource holds it: a gzip or deflate coding the peer applied is undone. The
// decoded body is bounded by the caller's limit, as the coded one is: a small coded body that
// unpacks past it fails as over the limit. A coding the client does not accept, or a body that
// does not decode, is a failure.
[[nodiscard]] Result<QByteArray> decodedBody(const HttpAnswer &answer, qint64 bodyLimit);

} // namespace quelmora
