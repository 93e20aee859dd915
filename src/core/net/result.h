#pragma once

#include "common/result.h"
#include "net/request_failure.h"

namespace quelmora {

// Most results in the program are those of requests, so their failure need not be named:
// Result<HttpAnswer> is Result<HttpAnswer, RequestFailure>. A later declaration may add a
// template's default argument, once: a file that writes Result<T> includes this header itself
// (seeing only common/result.h it must name the failure), and no other header adds a default.
template<typename T, typename Failure = RequestFailure>
class Result;

} // namespace quelmora
