// The first exit hook of every end of the program. After a run-time error
// it shows the error and where it happened; every time it puts the
// critical-error handler of before the program back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/counted_string.h"

namespace quentaro {

void FatalExit();

// "03AF": four upper-case hexadecimal digits.
CountedString<4> HexWord(std::uint16_t value);
// "0012:03AF".
CountedString<10> HexAddress(std::uint16_t segment, std::uint16_t offset);

// The lines of the fatal-error box as plain text, for the end of a run-time
// error with exit code code at segment:offset.
std::string FatalErrorReportText(std::uint16_t code, std::uint16_t segment, std::uint16_t offset);

// The hook that was at the head of the exit chain before FatalExit.
extern void (*PreviousExitProc)();

}  // namespace quentaro
