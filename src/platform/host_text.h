// Text of the PC's code page as the host's own tools show it.
#pragma once

#include <string>
#include <string_view>

namespace quentaro::platform {

// UTF-8 for bytes of code page 437 (descriptions and set names as typed on
// the PC): each byte becomes the character a PC screen shows for it.
std::string HostTextOf(std::string_view pcText);

}  // namespace quentaro::platform
