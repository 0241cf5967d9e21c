// The fault tests' old names for the shared helpers in tests/support, kept until the vok fault
// tests include those directly.
#pragma once

#include "tests/support/run_program.h"
#include "tests/support/text_lines.h"

namespace faults {

using bbs_test::Lines;
using bbs_test::ProgramRun;
using bbs_test::RunProgram;

}  // namespace faults
