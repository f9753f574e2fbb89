// --list [--json]: the options and the option sets, as text or as JSON.
#pragma once

#include <string_view>

namespace quentaro {

// The one word --list takes after its name.
constexpr std::string_view ListJsonFlag = "--json";

// Prints the options and sets of the data file a run finds; the arguments
// from the command's name on. Returns the exit status.
int RunList(int count, const char* const* arguments);

}  // namespace quentaro
