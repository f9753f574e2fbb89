// What one pick menu call knows while it runs, shared by the menu itself and
// the search, marking and browse keys.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"
#include "windows/item_list.h"
#include "windows/pick_menu.h"

namespace quentaro::pick {

struct View {
  // The call's arguments.
  int row = 0;
  int col = 0;
  int rows = 0;
  int width = 0;
  MenuMode mode = HotLetterMenu;
  ColorPair bodyColor = 0;
  ColorPair barColor = 0;

  ItemNode* top = nullptr;       // on list row 1
  ItemNode* bottom = nullptr;    // on the last drawn row
  ItemNode* selected = nullptr;  // under the bar
  int currentRow = 1;            // list row of selected, from 1
  int highlightedRow = 0;        // where the bar is drawn now; 0: nowhere
  ItemNode* highlightedEntry = nullptr;
  int shown = 0;
  bool chosen = false;
  bool escaped = false;
};

void RedrawAll(View& v);
void MoveDown(View& v);
void BringIntoView(View& v, ItemNode* entry);

// Keys of the search, marking and browse modes.
void ToggleMark(View& v);
void ShiftLeft(View& v);
void ShiftRight(View& v);
void ShiftToStart(View& v);
void ShiftToEnd(View& v);
// A typed character in a search or marking list.
void SearchKey(View& v, std::uint8_t c);
// Character 255: in a sorted list, back to the first entry with an empty
// search; elsewhere it beeps.
void RestartSearch(View& v);
// The end of a marking list: true when entries stay marked and the list is
// kept for the caller.
bool KeepMarkedList(View& v);

}  // namespace quentaro::pick
