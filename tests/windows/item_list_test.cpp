/*
 * Checks the linked item list and the menu entries built on it. The list tests use one-byte tagged
 * nodes, so a whole list can be compared as a short string, and each test frees the nodes it made.
 * The menu tests work on the shared PendingItems list and the global facts that AddMenuItem keeps
 * about it, such as count, longest text and sortedness. Since those globals outlive a test, the
 * fixture clears the list beforehand and releases it afterwards.
 */
#include "windows/item_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quentaro {
namespace {

// General list nodes carry one tag byte, so a walk can tell them apart.
constexpr std::uint16_t TaggedNodeSize = sizeof(ItemNode) + 1;

// Where the node lands depends on the cursor: in front of it when there is one, otherwise at the
// end.
ItemNode* InsertTagged(ItemList& list, char tag) {
  ItemNode* node = ListInsert(list, TaggedNodeSize);
  NodePayload(node)[0] = static_cast<std::uint8_t>(tag);
  return node;
}

char Tag(const ItemNode* node) {
  return static_cast<char>(NodePayload(const_cast<ItemNode*>(node))[0]);
}

// The tags front to back, checked against the walk back to front so that a
// broken prev link shows as well as a broken next link.
std::string Tags(const ItemList& list) {
  std::string forward;
  const ItemNode* last = nullptr;
  for (const ItemNode* n = list.first; n != nullptr; n = n->next) {
    forward += Tag(n);
    last = n;
  }
  EXPECT_EQ(last, list.last) << "the last link is not the list's last node";
  std::string backward;
  // Inserting each tag at the front turns the backward walk round, so both strings read alike when
  // the links agree.
  for (const ItemNode* n = list.last; n != nullptr; n = n->prev) backward.insert(0, 1, Tag(n));
  EXPECT_EQ(forward, backward) << "next and prev links disagree";
  if (list.first != nullptr) {
    EXPECT_EQ(list.first->prev, nullptr);
  }
  if (list.last != nullptr) {
    EXPECT_EQ(list.last->next, nullptr);
  }
  return forward;
}

// A new list has no cursor, so each tag is appended and the order of the string is kept. The
// caller owns the nodes and must call ListFree.
ItemList ListOf(std::string_view tags) {
  ItemList list;
  for (char tag : tags) InsertTagged(list, tag);
  return list;
}

TEST(ItemListTest, AppendingWithoutACursorKeepsTheCursorNone) {
  ItemList list = ListOf("abc");
  EXPECT_EQ(Tags(list), "abc");
  EXPECT_EQ(list.current, nullptr);
  EXPECT_EQ(list.first->size, TaggedNodeSize);
  ListFree(list);
}

TEST(ItemListTest, InsertingInFrontOfTheCursor) {
  struct Case {
    int cursor;  // 0-based position of the cursor in "abc"
    std::string after;
  };
  // Covers the first, a middle and the last node as cursor; no case appends, so the last node
  // stays the same.
  const Case cases[] = {{0, "Xabc"}, {1, "aXbc"}, {2, "abXc"}};
  for (const Case& c : cases) {
    ItemList list = ListOf("abc");
    ItemNode* cursor = list.first;
    for (int i = 0; i < c.cursor; ++i) cursor = cursor->next;
    ItemNode* const last = list.last;
    ListSetCurrent(list, cursor);
    ItemNode* inserted = InsertTagged(list, 'X');
    EXPECT_EQ(Tags(list), c.after) << c.cursor;
    EXPECT_EQ(list.current, inserted) << "the new node becomes the cursor";
    EXPECT_EQ(inserted->next, cursor);
    EXPECT_EQ(list.last, last) << "the last node never changes";
    // A second insert goes in front of the first one.
    InsertTagged(list, 'Y');
    // With the cursor on "b", X gives "aXbc" and becomes the cursor, then Y gives "aYXbc": "YX" is
    // found at 1, the old cursor position.
    EXPECT_EQ(Tags(list).find("YX"), static_cast<std::size_t>(c.cursor)) << c.cursor;
    ListFree(list);
  }
}

TEST(ItemListTest, NextAndPrevOnAnEmptyList) {
  ItemList list;
  // The address is a mere marker and is not read through as a node; it shows that the call itself
  // sets node to nullptr.
  ItemNode* node = reinterpret_cast<ItemNode*>(&list);  // anything but nullptr
  EXPECT_FALSE(ListNext(list, node));
  EXPECT_EQ(node, nullptr);
  node = reinterpret_cast<ItemNode*>(&list);
  EXPECT_FALSE(ListPrev(list, node));
  EXPECT_EQ(node, nullptr);
}

TEST(ItemListTest, NextStopsAtTheLastNodeAndPrevAtTheFirst) {
  ItemList list = ListOf("abc");
  // With no cursor, the first ListNext gives the first node.
  ItemNode* node = nullptr;
  std::string walked;
  while (ListNext(list, node)) walked += Tag(node);
  EXPECT_EQ(walked, "abc");
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(ListNext(list, node));
    EXPECT_EQ(node, list.last) << "after the end it keeps giving the last node";
    EXPECT_EQ(list.current, list.last);
  }
  // The cursor still rests on "c", so the first step back gives "b" and the walk spells "ba".
  walked.clear();
  while (ListPrev(list, node)) walked += Tag(node);
  EXPECT_EQ(walked, "ba");
  EXPECT_FALSE(ListPrev(list, node));
  EXPECT_EQ(node, list.first);

  // From no cursor, Prev starts at the last node.
  ListRewind(list);
  EXPECT_EQ(list.current, nullptr);
  // node still holds the first entry here, yet the result is "c": the walk goes by the list's
  // cursor, not by the value passed in.
  ASSERT_TRUE(ListPrev(list, node));
  EXPECT_EQ(Tag(node), 'c');
  ListFree(list);
}

TEST(ItemListTest, OneNodeList) {
  ItemList list = ListOf("a");
  ItemNode* node = nullptr;
  EXPECT_TRUE(ListNext(list, node));
  EXPECT_EQ(Tag(node), 'a');
  EXPECT_FALSE(ListNext(list, node));
  // The failed ListNext left the cursor on the node, so there is nothing in front of it to step
  // to.
  EXPECT_FALSE(ListPrev(list, node)) << "the only node is also the first";
  ListFree(list);
}

TEST(ItemListTest, FreeAndClear) {
  ItemList empty;
  ListFree(empty);
  EXPECT_EQ(empty.first, nullptr);
  EXPECT_EQ(empty.current, nullptr);
  EXPECT_EQ(empty.last, nullptr);

  ItemList list = ListOf("abcd");
  // Puts the cursor in the middle, to show that freeing starts from the first node and not from
  // the cursor.
  list.current = list.first->next;
  ListFree(list);  // the sanitizer build sees every node go with its own size
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.current, nullptr);
  EXPECT_EQ(list.last, nullptr);

  // Clear forgets the nodes without freeing them: whoever holds them frees them.
  ItemList owner = ListOf("xy");
  // Copying an ItemList copies its links, not the nodes, so both lists now lead to the same two.
  // Freeing both would free them twice.
  ItemList view = owner;
  ListClear(view);
  EXPECT_EQ(view.first, nullptr);
  EXPECT_EQ(Tags(owner), "xy");
  ListFree(owner);
}

// ---- Menu entries ----

class MenuItemsTest : public ::testing::Test {
 protected:
  // Forgets whatever links are there without freeing, so a test starts from an empty list.
  void SetUp() override { ListClear(PendingItems); }
  void TearDown() override { ReleaseMenuItems(PendingItems); }

  static void Add(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) AddMenuItem(text);
  }
  // Reads the texts back from the nodes, so they show the list order and any cut made when an
  // entry was added.
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (ItemNode* n = PendingItems.first; n != nullptr; n = n->next) {
      texts.emplace_back(ItemText(n));
    }
    return texts;
  }
};

TEST_F(MenuItemsTest, FactsOfTheListsAdded) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    int count;
    int longest;
    bool sorted;
  };
  // The entries run from "0 *" to "9 !", three characters each: the second part falls while the
  // digit rises, and the list must still count as sorted.
  std::vector<std::string> chooser;
  for (char digit = '0'; digit <= '9'; ++digit) {
    // Names in falling order: only the leading digits decide.
    chooser.push_back(std::string(1, digit) + " " + std::string(1, static_cast<char>('Z' - digit)));
  }
  const Case cases[] = {
      {"option menu",
       {"Edit Description", "Load Option Set", "Save Option Set", "Name Option Set",
        "Clear All Options"},
       5,
       17,
       false},
      {"set chooser", chooser, 10, 3, true},
      {"same text twice", {"Alpha", "Alpha"}, 2, 5, true},
      {"a proper prefix sorts first", {"Ab", "Abc", "Abd"}, 3, 3, true},
      {"a longer text before its prefix", {"Abc", "Ab"}, 2, 3, false},
      {"codes compare unsigned", {"a\x7F", "a\x80", "a\xFF"}, 3, 2, true},
      {"upper case before lower case", {"B", "a"}, 2, 1, true},
      {"lower case before upper case", {"a", "B"}, 2, 1, false},
      {"one entry", {""}, 1, 0, true},
      {"a text of 300 characters is cut", {std::string(300, 'x')}, 1, 255, true},
  };
  // Sortedness compares each text with the one added before it, and equal neighbours pass. The
  // option menu fails at "Name Option Set" after "Save Option Set"; its longest text, "Clear All
  // Options", has 17 characters.
  for (const Case& c : cases) {
    Add(c.texts);
    EXPECT_EQ(ItemCount, c.count) << c.name;
    EXPECT_EQ(LongestText, c.longest) << c.name;
    EXPECT_EQ(ItemsSorted, c.sorted) << c.name;
    EXPECT_EQ(StartPosition, 1) << c.name;
    EXPECT_EQ(FirstColumn, 1) << c.name;
    EXPECT_EQ(Texts().size(), c.texts.size()) << c.name;
    // Compared with the stored text, not the one passed in, so the 300-character case expects the
    // 255 that were kept.
    EXPECT_EQ(PreviousItemText.View(), Texts().back()) << c.name;
    // Without this the next case would add to the old list and carry on its count and other facts.
    ReleaseMenuItems(PendingItems);
  }
}

TEST_F(MenuItemsTest, EntriesAreSizedToTheirTextAndStartUnmarked) {
  Add({"Edit Description", "Load"});
  ASSERT_NE(PendingItems.first, nullptr);
  for (ItemNode* n = PendingItems.first; n != nullptr; n = n->next) {
    EXPECT_FALSE(ItemMarked(n));
    // Header, marked flag, length byte and the characters.
    EXPECT_EQ(n->size, sizeof(ItemNode) + 2 + ItemText(n).size());
  }
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Edit Description", "Load"}));
  EXPECT_EQ(PendingItems.current, nullptr);
}

TEST_F(MenuItemsTest, AFreshListResetsTheFactsOfThePreviousOne) {
  // Leaves every fact unlike what "x" alone should give: count 3, longest 19, not sorted, and then
  // a moved start position and first column.
  Add({"b", "a", "a much longer entry"});
  StartPosition = 7;
  FirstColumn = 5;
  ReleaseMenuItems(PendingItems);
  Add({"x"});
  EXPECT_EQ(ItemCount, 1);
  EXPECT_EQ(LongestText, 1);
  EXPECT_TRUE(ItemsSorted);
  EXPECT_EQ(StartPosition, 1);
  EXPECT_EQ(FirstColumn, 1);
}

TEST_F(MenuItemsTest, AddingToAKeptListInsertsInFrontOfItsCursorAndKeepsTheFacts) {
  Add({"a", "b", "c"});
  StartPosition = 2;
  FirstColumn = 3;
  // B1 goes in front of "b" and becomes the cursor, so B2 lands in front of B1.
  ListSetCurrent(PendingItems, PendingItems.first->next);  // on "b"
  Add({"B1", "B2"});
  EXPECT_EQ(Texts(), (std::vector<std::string>{"a", "B2", "B1", "b", "c"}));
  // The count goes on from 3 to 5 because the list was not empty when the new entries came.
  EXPECT_EQ(ItemCount, 5);
  EXPECT_EQ(StartPosition, 2);
  EXPECT_EQ(FirstColumn, 3);
  // "B1" < "c" (the text added before it) and "B2" > "B1": the order of
  // arrival decides, not the place in the list.
  EXPECT_FALSE(ItemsSorted);
}

TEST_F(MenuItemsTest, FirstMarkedItem) {
  Add({"1", "2", "3", "4", "5"});
  std::vector<ItemNode*> nodes;
  for (ItemNode* n = PendingItems.first; n != nullptr; n = n->next) nodes.push_back(n);
  SetItemMarked(nodes[2], true);
  SetItemMarked(nodes[4], true);
  // The cursor is put on the later marked entry before each call. Finding the third entry both
  // times shows that the search begins at the front and that a repeat does not add to
  // StartPosition.
  for (int call = 0; call < 2; ++call) {
    ListSetCurrent(PendingItems, nodes[4]);
    EXPECT_TRUE(FirstMarkedItem()) << call;
    EXPECT_EQ(StartPosition, 3) << call;
    EXPECT_EQ(PendingItems.current, nodes[2]) << call;
  }
  SetItemMarked(nodes[2], false);
  EXPECT_TRUE(FirstMarkedItem());
  EXPECT_EQ(StartPosition, 5);
  EXPECT_EQ(PendingItems.current, nodes[4]);

  // With no marks left the search runs through to the end, leaving the position and the cursor on
  // the fifth entry although it returns false.
  SetItemMarked(nodes[4], false);
  EXPECT_FALSE(FirstMarkedItem());
  EXPECT_EQ(StartPosition, 5) << "every entry was passed";
  EXPECT_EQ(PendingItems.current, nodes[4]);

  ReleaseMenuItems(PendingItems);
  EXPECT_FALSE(FirstMarkedItem());
  // Positions count from 1, so 0 means that no entry was passed.
  EXPECT_EQ(StartPosition, 0);
}

}  // namespace
}  // namespace quentaro
