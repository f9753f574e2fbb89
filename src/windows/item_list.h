// Lists of menu entries: a doubly linked list of heap nodes sized to their
// payload, with a built-in cursor, and on top of it the one list of entries
// that the next pick menu shows, with the facts about it the menu needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"

namespace quentaro {

struct ItemNode {
  std::uint16_t size;  // bytes allocated for the node, header included
  ItemNode* next;
  ItemNode* prev;
  // The payload follows the header in the same block.
};

struct ItemList {
  ItemNode* first = nullptr;
  ItemNode* current = nullptr;  // the cursor; nullptr: none
  ItemNode* last = nullptr;
};

// Forgets the nodes without freeing them (they belong to someone else now).
void ListClear(ItemList& list);
// Frees every node, each with its own size, then clears the header.
void ListFree(ItemList& list);
// A new node of size bytes (header included): appended when the list has no
// cursor, otherwise put in front of the cursor and made the cursor.
ItemNode* ListInsert(ItemList& list, std::uint16_t size);
void ListRewind(ItemList& list);
// Advances the cursor (from none to the first node); false at the last node,
// which is then left in node (nullptr for an empty list).
bool ListNext(ItemList& list, ItemNode*& node);
// The mirror image of ListNext.
bool ListPrev(ItemList& list, ItemNode*& node);
void ListSetCurrent(ItemList& list, ItemNode* node);

// The payload bytes of a node.
std::uint8_t* NodePayload(ItemNode* node);

// ---- Menu entries -----------------------------------------------------------

// A menu entry, as it lies in a node's payload: the marked flag, then the
// text as a counted string exactly as long as the text.
bool ItemMarked(ItemNode* node);
void SetItemMarked(ItemNode* node, bool marked);
std::string_view ItemText(ItemNode* node);

// The entries of the next pick menu and what the menu needs to know of them.
extern ItemList PendingItems;
extern std::int16_t ItemCount;
extern std::int16_t LongestText;
extern bool ItemsSorted;
extern CountedString<255> PreviousItemText;
// 1-based position of the entry the next menu starts on.
extern std::int16_t StartPosition;
// First character of each text the next menu shows.
extern std::int16_t FirstColumn;

// Appends an entry (or inserts it in front of the cursor of a list a
// marking menu kept).
void AddMenuItem(std::string_view text);
void ReleaseMenuItems(ItemList& list);
// The first marked entry becomes the cursor and the start position.
bool FirstMarkedItem();

}  // namespace quentaro
