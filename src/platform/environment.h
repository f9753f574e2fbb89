// The DOS environment and the program's start-up record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace quentaro::platform {

// The value of a DOS environment variable, "" when it is not set. PATH is
// QUENTARO_PATH word for word when that is set; otherwise the host PATH with
// each directory that lies on a mapped drive turned into its DOS path (the
// others dropped), joined with ";". Every other name is the host variable.
std::string GetEnvironment(std::string_view name);

// Records the program's arguments; called once by main before anything else.
void SetProgramArguments(int argc, const char* const* argv);

// The command tail as DOS passes it: a blank, then the arguments joined by
// blanks, at most 127 characters ("" when there are no arguments).
CountedString<127> ProgramCommandTail();

// The current local date of the host.
void GetCurrentDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day);

}  // namespace quentaro::platform
