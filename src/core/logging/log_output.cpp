#include "log_output.h"

LogOutput::~LogOutput() = default;
