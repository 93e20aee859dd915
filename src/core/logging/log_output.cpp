#include "log_output.h"

namespace quelmora {

LogOutput::~LogOutput() = default;

} // namespace quelmora
