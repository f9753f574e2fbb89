// The command line as DOS passed it: its words, as the driver applies them,
// and the switch test that the driver, the display setup and the reboot use
// to look for switches such as "/A".
#pragma once

#include <string>
#include <string_view>

#include "platform/counted_string.h"

namespace quentaro {

// The command tail, copied once at start-up by the system services.
extern CountedString<127> CommandTail;

// The words of the command tail, separated by runs of codes 0 to 32.
int ArgumentCount();
std::string Argument(int index);  // 1-based; "" past the last

// True when the switch (with "/" put in front when missing) occurs anywhere
// in the command line, ignoring letter case and word boundaries.
bool SwitchPresent(std::string_view name);

// default, turned on by the switch followed by "+" and off by the switch
// followed by "-" ("-" wins when both are there).
bool SwitchState(std::string_view name, bool defaultState);

}  // namespace quentaro
