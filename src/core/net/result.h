#pragma once

#include "common/result.h"
#include "net/request_failure.h"

namespace quelmora {

// Most results in the program are those of requests, so their failure need not be named:
// Result<HttpAnswer> is Result<HttpAnswer, RequestFailure>. A later declaration may add a
// template's default argument; a file that sees only common/result.h names every failure.
template<typename T, typename Failure = RequestFailure>
class Result;

} // namespace quelmora
