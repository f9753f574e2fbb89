/*
 * Keeps a doubly linked list with a movable current node, and on it the menu entries waiting in
 * PendingItems. AddMenuItem allocates a node, writes the marked flag, length byte and text
 * straight after its header, and updates the count, longest length and sortedness as it goes.
 * FirstMarkedItem later walks the list for the start position. Once ListFree has emptied
 * PendingItems, the next AddMenuItem starts these figures afresh.
 */
#include "windows/item_list.h"

#include <algorithm>
#include <new>

namespace quentaro {

ItemList PendingItems;
std::int16_t ItemCount = 0;
std::int16_t LongestText = 0;
bool ItemsSorted = true;
CountedString<255> PreviousItemText;
std::int16_t StartPosition = 1;
std::int16_t FirstColumn = 1;

namespace {

constexpr std::size_t NodeHeader = sizeof(ItemNode);
// In a menu entry's payload: the marked flag, then the counted text.
constexpr std::size_t MarkedOffset = 0;
constexpr std::size_t LengthOffset = 1;
constexpr std::size_t TextOffset = 2;

}  // namespace

// Forgets the nodes without releasing them; ListFree releases them first.
void ListClear(ItemList& list) {
  list = ItemList{};
}

void ListFree(ItemList& list) {
  while (list.first != nullptr) {
    ItemNode* node = list.first;
    list.first = node->next;
    ::operator delete(node);  // unsized: clang builds without sized deallocation
  }
  ListClear(list);
}

// size covers header and payload. With no current node the new one goes to the end; otherwise it
// goes before the current node and becomes current itself, so last needs no change. The payload is
// left for the caller to fill.
ItemNode* ListInsert(ItemList& list, std::uint16_t size) {
  size = std::max<std::uint16_t>(size, NodeHeader);
  auto* node = static_cast<ItemNode*>(::operator new(size));
  node->size = size;
  node->next = nullptr;
  node->prev = nullptr;
  if (list.current == nullptr) {
    if (list.first == nullptr) {
      list.first = node;
    } else {
      list.last->next = node;
      node->prev = list.last;
    }
    list.last = node;
    return node;
  }
  ItemNode* cursor = list.current;
  node->next = cursor;
  if (cursor->prev == nullptr) {
    list.first = node;
  } else {
    node->prev = cursor->prev;
    cursor->prev->next = node;
  }
  cursor->prev = node;
  list.current = node;
  return node;
}

void ListRewind(ItemList& list) {
  list.current = nullptr;
}

// A null current stands before the first node, so the first call after ListRewind yields first. At
// the end, or on an empty list, nothing moves and the answer is false.
bool ListNext(ItemList& list, ItemNode*& node) {
  const bool moved = list.current != list.last;
  if (moved) list.current = list.current == nullptr ? list.first : list.current->next;
  node = list.current;  // at the end this is the last node
  return moved;
}

bool ListPrev(ItemList& list, ItemNode*& node) {
  const bool moved = list.current != list.first;
  if (moved) list.current = list.current == nullptr ? list.last : list.current->prev;
  node = list.current;
  return moved;
}

void ListSetCurrent(ItemList& list, ItemNode* node) {
  list.current = node;
}

std::uint8_t* NodePayload(ItemNode* node) {
  return reinterpret_cast<std::uint8_t*>(node) + NodeHeader;
}

bool ItemMarked(ItemNode* node) {
  return NodePayload(node)[MarkedOffset] != 0;
}

void SetItemMarked(ItemNode* node, bool marked) {
  NodePayload(node)[MarkedOffset] = marked ? 1 : 0;
}

// The view points into the node and is valid only as long as the node is.
std::string_view ItemText(ItemNode* node) {
  const std::uint8_t* payload = NodePayload(node);
  return {reinterpret_cast<const char*>(payload + TextOffset), payload[LengthOffset]};
}

void AddMenuItem(std::string_view text) {
  const CountedString<255> copy(text);
  const auto length = static_cast<std::int16_t>(copy.Length());
  if (PendingItems.first == nullptr) {
    ItemCount = 1;
    StartPosition = 1;
    FirstColumn = 1;
    LongestText = length;
    ItemsSorted = true;
    // The first entry is compared with itself below and so keeps ItemsSorted true.
    PreviousItemText = copy;
  } else {
    ++ItemCount;
    LongestText = std::max(LongestText, length);
  }
  ItemNode* node =
      ListInsert(PendingItems, static_cast<std::uint16_t>(NodeHeader + TextOffset + copy.Length()));
  std::uint8_t* payload = NodePayload(node);
  payload[MarkedOffset] = 0;
  payload[LengthOffset] = static_cast<std::uint8_t>(copy.Length());
  std::copy(copy.View().begin(), copy.View().end(), payload + TextOffset);
  // Compared as unsigned character codes, a proper prefix first.
  const auto less = [](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<std::uint8_t>(x) < static_cast<std::uint8_t>(y);
    });
  };
  if (less(copy.View(), PreviousItemText.View())) ItemsSorted = false;
  PreviousItemText = copy;
}

void ReleaseMenuItems(ItemList& list) {
  ListFree(list);
}

// Counts from 1: a first mark on the third entry gives 3. Without a mark StartPosition ends as the
// number of entries. The found node stays current, so an entry added then goes in before it.
bool FirstMarkedItem() {
  ListRewind(PendingItems);
  StartPosition = 0;
  ItemNode* node = nullptr;
  while (ListNext(PendingItems, node)) {
    ++StartPosition;
    if (ItemMarked(node)) return true;
  }
  return false;
}

}  // namespace quentaro
