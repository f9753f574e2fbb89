// Turns a template (CONFIG.OPT, AUTOEXEC.OPT) into the start-up file of the
// same base name, in the root directory of the template's drive, keeping
// the lines whose option condition holds.
#pragma once

#include <string_view>

#include "platform/counted_string.h"

namespace quentaro {

// Regenerates the target ("CONFIG.SYS" or "AUTOEXEC.BAT"); silent on failure.
void GenerateConfigFile(std::string_view target);

// Evaluates the condition prefix at the front of line (terms folded left to
// right, no precedence) and removes the prefix with the blank that ends it.
// A prefix that is not a sequence of well-formed terms is false.
bool TakeCondition(CountedString<128>& line);

}  // namespace quentaro
