// Text of the PC's code page as the host's own tools show it.
#pragma once

#include <string>
#include <string_view>

namespace quentaro::platform {

// UTF-8 for bytes of code page 437 (descriptions and set names as typed on
// the PC): each byte becomes the character a PC screen shows for it.
std::string HostTextOf(std::string_view pcText);

// The text as it may go to a terminal in a message (a path, a variable):
// control bytes (below 32, and 127) become "\xNN"; every other byte stays.
std::string EscapeControlBytes(std::string_view text);

}  // namespace quentaro::platform
