// The text of the terminal's title as it may be sent inside the title
// sequence.
#pragma once

#include <string>
#include <string_view>

namespace quentaro::platform {

// The longest title sent; a longer one is cut (at a character's start).
constexpr std::size_t TitleLimit = 200;

// The title with every byte that could end the sequence early or start
// another one (C0 and C1 controls, DEL; outside UTF-8 the bytes 128..159,
// in UTF-8 each byte of a C1 control or of no whole character) as "?".
std::string TitleText(std::string_view title, bool utf8);

}  // namespace quentaro::platform
