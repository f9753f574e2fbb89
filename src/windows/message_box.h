// Message boxes: a framed box centred on the screen, one line per
// "|"-separated piece of text, closed by one of a given set of keys. The
// closing key is left in LastKeyChar (upper-cased) and LastKeyScan.
#pragma once

#include <string_view>

#include "screen/writer.h"

namespace quentaro {

// As a key list: any key closes the box ("Press ANYKEY to continue" is added).
constexpr std::string_view AnyKeyMarker = "\xFF";
// As a key list, a single blank: only the space bar closes the box ("Press
// SPACEBAR to continue" is added). An empty key list leaves the box open for
// the caller, who closes it with CloseWindow.

void MessageBox(std::string_view text, std::string_view keys, ColorPair frameColor,
                ColorPair bodyColor);
// A message box in the message colours (palette entries 24 and 25).
void KeyPrompt(std::string_view text, std::string_view keys);

}  // namespace quentaro
