// The pick menu: the entries of PendingItems in a framed window with a bar
// that the cursor keys move. Returns the chosen entry's text, or "*" after Esc.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"
#include "screen/writer.h"

namespace quentaro {

// 0 search list, 1 hot-letter menu, 2 marking list, 3 browse view.
using MenuMode = std::uint8_t;
constexpr MenuMode SearchMenu = 0;
constexpr MenuMode HotLetterMenu = 1;
constexpr MenuMode MarkingMenu = 2;
constexpr MenuMode BrowseMenu = 3;

// Sees the chosen text before the menu ends; may replace it, or clear accept
// to keep the menu going. It may run a menu of its own.
using ChooseHandler = void (*)(CountedString<255>& text, bool& accept);
// Runs once right after the menu's window opens.
using MenuOpenHook = void (*)();

// "!" through "9" and "A" through "Z".
constexpr bool InHotLetterSet(std::uint8_t c) {
  return (c >= 33 && c <= 57) || (c >= 65 && c <= 90);
}

// rows: list rows; a positive value shrinks to the item count, a negative
// one gives exactly -rows rows. width: text characters shown per entry.
CountedString<255> PickMenu(int row, int col, int rows, int width, std::string_view title,
                            MenuMode mode, ColorPair frameColor, ColorPair bodyColor,
                            ColorPair barColor);

// Both apply to the next PickMenu only.
void SetChooseHandler(ChooseHandler handler);
void SetMenuOpenHook(MenuOpenHook hook);

// Start-up: an empty entry list and do-nothing handlers.
void InitMenus();

// Characters of the incremental search matched so far (0: none).
extern std::int16_t SearchLength;

}  // namespace quentaro
