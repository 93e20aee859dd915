#pragma once

#include "program_fixture.h"

// The program fixture under the name the journal's tests still use; new tests include
// program_fixture.h.
using ScreenFixture = ProgramFixture;
