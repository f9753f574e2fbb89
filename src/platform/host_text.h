// Text of the PC's code page as the host's own tools show it.
#pragma once

#include <string>
#include <string_view>

namespace quentaro::platform {

// UTF-8 for bytes of code page 437 (descriptions and set names as typed on
// the PC): each byte becomes the character a PC screen shows for it.
std::string HostTextOf(std::string_view pcText);

// The text as it may go to a terminal in a message (a path, a variable):
// control bytes become "\xNN": below 32, 127, the C1 range 0x80..0x9F where
// the byte is not part of a UTF-8 character, and both bytes of the
// characters U+0080..U+009F (the C1 controls written in UTF-8). Every other
// byte stays, whole UTF-8 characters and other bytes above 0x9F alike.
std::string EscapeControlBytes(std::string_view text);

}  // namespace quentaro::platform
