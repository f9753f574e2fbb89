// The keys that search, marking and browse menus add to the hot-letter menu.
#include <algorithm>

#include "screen/keyboard.h"
#include "services/text.h"
#include "windows/pick_view.h"

namespace quentaro::pick {

namespace {

// The furthest a right shift goes: the longest text's end at the window's edge.
int ShiftLimit(const View& v) {
  return LongestText - v.width + 1;
}

void Shift(View& v, bool allowed, int newColumn) {
  if (v.mode != BrowseMenu || !allowed) {
    Beep(BeepError);
    return;
  }
  FirstColumn = static_cast<std::int16_t>(newColumn);
  RedrawAll(v);
}

// Only a sorted list is searched, so only there does a typed character (the
// restart included) act; elsewhere each one beeps.
bool SearchesItsList() {
  if (ItemsSorted) return true;
  Beep(BeepError);
  return false;
}

}  // namespace

void ToggleMark(View& v) {
  if (v.mode == MarkingMenu) SetItemMarked(v.selected, !ItemMarked(v.selected));
  MoveDown(v);
}

void ShiftLeft(View& v) {
  Shift(v, FirstColumn > 1, std::max(FirstColumn - 2, 1));
}

void ShiftToStart(View& v) {
  Shift(v, FirstColumn > 1, 1);
}

void ShiftRight(View& v) {
  Shift(v, FirstColumn < ShiftLimit(v), FirstColumn + 2);
}

void ShiftToEnd(View& v) {
  Shift(v, FirstColumn < ShiftLimit(v), ShiftLimit(v));
}

void SearchKey(View& v, std::uint8_t c) {
  if (!SearchesItsList()) return;
  ItemNode* p = SearchLength == 0 ? PendingItems.first : v.selected;
  const auto n = static_cast<std::size_t>(++SearchLength);
  const std::string_view typed = ItemText(v.selected).substr(0, n - 1);
  for (; p != nullptr; p = p->next) {
    const std::string_view text = ItemText(p);
    const std::uint8_t atN = text.size() >= n ? UpCase(static_cast<std::uint8_t>(text[n - 1])) : 0;
    if (atN > c) break;  // the sorted order has passed the place
    if (text.substr(0, n - 1) != typed) break;
    if (atN == c) {
      BringIntoView(v, p);
      return;
    }
  }
  Beep(BeepError);
  --SearchLength;  // the character is forgotten
}

void RestartSearch(View& v) {
  if (!SearchesItsList()) return;
  SearchLength = 0;
  BringIntoView(v, PendingItems.first);
}

bool KeepMarkedList(View& v) {
  if (!FirstMarkedItem()) return false;
  ListSetCurrent(PendingItems, v.selected);
  return true;
}

}  // namespace quentaro::pick
