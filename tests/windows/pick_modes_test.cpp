// The search, marking and browse modes of the pick menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/item_list.h"
#include "windows/menu_screens.h"
#include "windows/pick_menu.h"

namespace quentaro {
namespace {

using namespace fake::key;
using Keys = std::vector<std::uint16_t>;

// Key words hold the scan code in the high byte and the character in the low byte, so 0x3920 is
// scan code 0x39 with character 0x20. The Ctrl+arrow words below have a zero low byte: no
// character, only a scan code.
constexpr std::uint16_t Space = 0x3920;
constexpr std::uint16_t Alt255 = 0x00FF;  // typed on the keypad: character 255, scan 0
constexpr std::uint16_t CtrlLeft = 0x7300;
constexpr std::uint16_t CtrlRight = 0x7400;

// The search length and first column as each key was read.
std::vector<int> SearchLengths;
std::vector<int> FirstColumns;
// Runs as a hot key while a menu waits, so it sees the globals before the key just read takes
// effect. Entry k is therefore the state left by keys 0 to k-1, and the effect of key i shows in
// entry i + 1. Both arguments are left untouched.
void RecordMenuState(std::uint8_t&, bool&) {
  SearchLengths.push_back(SearchLength);
  FirstColumns.push_back(FirstColumn);
}

Keys Typed(const std::string& chars) {
  Keys keys;
  for (char c : chars) keys.push_back(Char(c));
  return keys;
}

class PickModesTest : public MenuTest {
 protected:
  // The two vectors live at file level and outlast a test, so they are emptied here. A test that
  // runs several menus and indexes from zero has to empty them again itself, because the hook only
  // appends.
  void SetUp() override {
    MenuTest::SetUp();
    SearchLengths.clear();
    FirstColumns.clear();
    AddHotKey(RecordMenuState, AllDepths);
  }

  // The menus of these tests: at (2, 20), bars in 0x70 on 0x47.
  static std::string Run(MenuMode mode, const Keys& keys, int rows = 5, int width = 12) {
    // The keys are queued before the menu opens, since PickMenu returns only after a key has ended
    // it. The sequence must therefore finish with a key that closes the menu in the given mode.
    fake::PushKeyWords(keys);
    return PickMenu(2, 20, rows, width, "", mode, 0x1F07, 0x4707, 0x7070).Str();
  }
  // Position and defaults must match those in Run, because screens are read back through this
  // layout. A menu with fewer entries than rows is read with the smaller count: Run asks for five
  // rows, yet three entries are checked with Layout(3).
  static MenuLayout Layout(int rows = 5, int width = 12) { return {2, 20, rows, width}; }

  // The entry under the bar when key n was read.
  static int SelectedAtKey(std::size_t n, const std::vector<std::string>& entries,
                           const MenuLayout& m) {
    const ListView v = ReadList(AtKey(n), entries, m);
    EXPECT_EQ(v.problems, "") << AtKey(n).Dump();
    // The top is a zero-based entry index and the bar row counts from one: top 4 with the bar in
    // row 2 gives entry 5. With no bar or several, -1 is returned, which equals no expected index.
    return v.bars.size() == 1 ? v.top + v.bars[0] - 1 : -1;
  }
};

// ---- Incremental search ----

const std::vector<std::string> Fruit = {"Apple", "Apricot", "Banana"};

TEST_F(PickModesTest, AppleApricotBanana) {
  for (MenuMode mode : {SearchMenu, MarkingMenu}) {
    // Records and lengths start afresh on each pass so that index k means key k of this run. The
    // list needs no release: nothing is marked, so Enter returned a text and the menu freed it.
    fake::RecordEveryKey();
    SearchLengths.clear();
    fake::ClearRecords();
    AddItems(Fruit);
    Keys keys = Typed("apxri");
    keys.push_back(Enter);
    // a: Apple; p: still Apple; x: beep, forgotten; r: Apricot; i: the
    // fourth character, still Apricot.
    EXPECT_EQ(Run(mode, keys), "Apricot") << int(mode);
    // Each column is the state when key k was read, before it acted. The x is key 2, so its beep
    // first shows at index 3, where the length is still 2; the r then finds Apricot at index 4
    // with length 3.
    const int selected[] = {0, 0, 0, 0, 1, 1};
    const int lengths[] = {0, 1, 2, 2, 3, 4};
    const int beeps[] = {0, 0, 0, 1, 1, 1};
    for (std::size_t k = 0; k < keys.size(); ++k) {
      EXPECT_EQ(SelectedAtKey(k, Fruit, Layout(3)), selected[k]) << int(mode) << " key " << k;
      EXPECT_EQ(SearchLengths[k], lengths[k]) << int(mode) << " key " << k;
      EXPECT_EQ(fake::KeyMoments()[k].errorBeeps, beeps[k]) << int(mode) << " key " << k;
    }
  }
}

TEST_F(PickModesTest, SearchWalks) {
  const std::vector<std::string> shared = {"AAA1", "AAA2", "AAA3", "AAB1", "AAB2", "AB"};
  // Zed gets index 30, far below the five visible rows, so finding it also forces the list to
  // scroll.
  std::vector<std::string> long_list = Numbered(30, "Entry ");
  long_list.push_back("Zed");
  // The selected index counts from zero, the beeps are the total for the whole run, and the length
  // is the one seen when the closing Enter was read.
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    Keys keys;
    int selected;  // at the end
    int beeps;
    int searchLength;  // at the end
  };
  // In the Alt+255 case, b reaches Banana, Alt+255 returns to Apple with length 0, p beeps because
  // no entry starts with it, and a, p, r reach Apricot: one beep, length 3. The list AB, Aa counts
  // as sorted because the byte B precedes a. The first a is thus accepted and only the second
  // beeps; an unsorted list would beep twice.
  const Case cases[] = {
      {"an unsorted list beeps at every letter",
       {"Banana", "Apple", "Cherry"},
       Typed("acb"),
       0,
       3,
       0},
      {"an empty search after a mismatch", Fruit, Typed("xb"), 2, 1, 1},
      {"a mismatch first, then the search starts over", Fruit, Typed("zzap"), 0, 2, 2},
      {"a mismatch in the middle is forgotten", Fruit, Typed("axpr"), 1, 1, 3},
      {"a key outside the letters ends the search", Fruit, {Char('a'), Down, Char('b')}, 2, 0, 1},
      {"space ends it too", Fruit, {Char('a'), Space, Char('a')}, 0, 0, 1},
      {"shared prefix: the third character", shared, Typed("aab"), 3, 0, 3},
      {"shared prefix: the fourth", shared, Typed("aab2"), 4, 0, 4},
      {"shared prefix: no such fourth", shared, Typed("aab3"), 3, 1, 3},
      {"shared prefix: past the place", shared, Typed("aaa0"), 0, 1, 3},
      {"shared prefix: to the last entry", shared, Typed("ab"), 5, 0, 2},
      {"shared prefix: the last of a run", shared, Typed("aaa3"), 2, 0, 4},
      {"shared prefix: longer than every entry", shared, Typed("aab1x"), 3, 1, 4},
      {"the next letter under another prefix", {"AA", "AB", "BC"}, Typed("ac"), 0, 1, 1},
      {"the walk stops where the order has passed the letter", {"AB", "Aa"}, Typed("aa"), 0, 1, 1},
      {"a shorter entry is passed over", {"AB", "ABC", "ABD"}, Typed("abd"), 2, 0, 3},
      {"lower-case texts", {"apple", "apricot", "banana"}, Typed("APR"), 1, 0, 3},
      {"digits", {"1 one", "2 two", "3 three"}, Typed("3"), 2, 0, 1},
      {"far down the list", long_list, Typed("z"), 30, 0, 1},
      {"Alt+255 goes back to the first entry",
       Fruit,
       {Char('b'), Alt255, Char('p'), Char('a'), Char('p'), Char('r')},
       1,
       1,
       3},
      {"Alt+255 with nothing typed", Fruit, {Down, Down, Alt255}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fake::RecordEveryKey();
    SearchLengths.clear();
    fake::ClearRecords();
    AddItems(c.entries);
    Keys keys = c.keys;
    keys.push_back(Enter);
    EXPECT_EQ(Run(SearchMenu, keys), c.entries[c.selected]) << c.name;
    EXPECT_EQ(fake::ErrorBeeps(), c.beeps) << c.name;
    EXPECT_EQ(SearchLengths.back(), c.searchLength) << c.name;
    // The window shrinks to the number of entries, so a short list has to be read with that many
    // rows.
    const int rows = std::min(5, static_cast<int>(c.entries.size()));
    ExpectEveryMomentSound(c.entries, Layout(rows), c.name);
    EXPECT_EQ(SelectedAtKey(keys.size() - 1, c.entries, Layout(rows)), c.selected) << c.name;
  }
}

// Without a sorted order there is no search to restart: character 255
// beeps like every other typed character and leaves the bar where it is.
TEST_F(PickModesTest, AnUnsortedListBeepsAtCharacter255) {
  const std::vector<std::string> unsorted = {"Banana", "Apple", "Cherry"};
  for (MenuMode mode : {SearchMenu, MarkingMenu}) {
    fake::RecordEveryKey();
    SearchLengths.clear();
    fake::ClearRecords();
    AddItems(unsorted);
    const Keys keys = {Down, Down, Alt255, Char('a'), Alt255, Enter};
    EXPECT_EQ(Run(mode, keys, 3), "Cherry") << int(mode);
    // The beeps appear one index after their key: Alt+255 is key 2 and counts from index 3. The
    // letter and the second Alt+255 add one each, while the bar stays on Cherry, where the two
    // Downs put it.
    const int beeps[] = {0, 0, 0, 1, 2, 3};
    for (std::size_t k = 0; k < keys.size(); ++k) {
      EXPECT_EQ(SelectedAtKey(k, unsorted, Layout(3)), k == 0   ? 0
                                                       : k == 1 ? 1
                                                                : 2)
          << int(mode) << " key " << k;
      EXPECT_EQ(fake::KeyMoments()[k].errorBeeps, beeps[k]) << int(mode) << " key " << k;
      EXPECT_EQ(SearchLengths[k], 0) << int(mode) << " key " << k;
    }
    ExpectEveryMomentSound(unsorted, Layout(3), std::to_string(int(mode)));
  }
}

TEST_F(PickModesTest, HotLetterAndBrowseMenusDoNotSearch) {
  struct Case {
    MenuMode mode;
    std::string result;
  };
  for (const Case& c : {Case{HotLetterMenu, "*"}, Case{BrowseMenu, "*"}}) {
    fake::ClearRecords();
    AddItems({"apple", "banana"});  // no hot letters
    // Three typed characters should give three beeps. Esc then closes the menu, so each mode
    // starts with a new list.
    Keys keys = Typed("ab");
    keys.push_back(Alt255);
    keys.push_back(Esc);
    EXPECT_EQ(Run(c.mode, keys), c.result);
    EXPECT_EQ(fake::ErrorBeeps(), 3) << int(c.mode);
  }
}

// ---- Marking ----

// The marks shown in the mark column, one character a row.
std::string Marks(const fake::ScreenImage& s, const MenuLayout& m, int rows) {
  std::string marks;
  for (int r = 1; r <= rows; ++r) {
    // Only the mark character is translated. Any other character passes through as it is, so stray
    // output in the column makes the comparison fail.
    const char ch = s.Ch(m.ScreenRow(r), m.MarkCol());
    marks += ch == '\xFB' ? 'v' : ch;
    // The colour is checked on every row, marked or not, and under the bar too: a bar of 0x70
    // reaching into the mark column would fail here.
    EXPECT_EQ(s.Attr(m.ScreenRow(r), m.MarkCol()), 0x4F) << r;
  }
  return marks;
}

// Reads the list itself, not the screen, so it also works after the menu has closed. A released
// list has no first node and gives an empty string.
std::string MarkedFlags() {
  std::string flags;
  for (ItemNode* n = PendingItems.first; n != nullptr; n = n->next) {
    flags += ItemMarked(n) ? 'v' : '.';
  }
  return flags;
}

// The index counts from zero; an index past the end gives null.
ItemNode* Node(int index) {
  ItemNode* n = PendingItems.first;
  for (int i = 0; i < index && n != nullptr; ++i) n = n->next;
  return n;
}

TEST_F(PickModesTest, TwoMarkedEntriesAreKeptAfterEnter) {
  const std::vector<std::string> entries = Numbered(5);
  AddItems(entries);
  // Down moves to entry 1, the first space marks it and moves on, the second marks entry 2 and
  // leaves the bar on entry 3. With marks set, Enter returns the asterisk instead of a text, so
  // callers must look at the list.
  EXPECT_EQ(Run(MarkingMenu, {Down, Space, Space, Enter}), "*");
  EXPECT_EQ(Marks(AtKey(3), Layout(), 5), " vv  ") << "both marks shown";
  EXPECT_EQ(SelectedAtKey(3, entries, Layout()), 3);
  // The list stays, with its marks, the last entry under the bar as its
  // cursor and the first marked entry as the next start.
  ASSERT_NE(PendingItems.first, nullptr);
  EXPECT_EQ(MarkedFlags(), ".vv..");
  EXPECT_EQ(PendingItems.current, Node(3));
  // StartPosition counts from one, unlike Node: the first marked entry has index 1 and position 2.
  EXPECT_EQ(StartPosition, 2);
  EXPECT_EQ(ItemCount, 5);
  EXPECT_EQ(WindowDepth, 0);

  // A second menu on the kept list starts on the first marked entry; Esc
  // then clears the marks and releases the list.
  fake::RecordEveryKey();
  // No items are added before this call; the menu takes up the list still pending. Recording was
  // restarted just above, so key 0 is this menu's Esc.
  EXPECT_EQ(Run(MarkingMenu, {Esc}), "*");
  EXPECT_EQ(SelectedAtKey(0, entries, Layout()), 1);
  EXPECT_EQ(Marks(AtKey(0), Layout(), 5), " vv  ");
  EXPECT_EQ(PendingItems.first, nullptr);
}

TEST_F(PickModesTest, AddingToAKeptListGoesInFrontOfItsCursor) {
  AddItems(Numbered(5));
  // The first entry is marked and the bar ends on Item 04, which becomes the cursor. That is why
  // the new entry lands between Item 03 and Item 04, unmarked.
  EXPECT_EQ(Run(MarkingMenu, {Space, Down, Down, Enter}), "*");
  AddMenuItem("Added");
  EXPECT_EQ(ItemCount, 6);
  EXPECT_EQ(StartPosition, 1) << "the facts are not reset";
  EXPECT_EQ(MarkedFlags(), "v.....");
  std::vector<std::string> texts;
  for (ItemNode* n = PendingItems.first; n != nullptr; n = n->next) texts.emplace_back(ItemText(n));
  EXPECT_EQ(texts, (std::vector<std::string>{"Item 01", "Item 02", "Item 03", "Added", "Item 04",
                                             "Item 05"}));
  // No further menu takes over this kept list, so the test has to free it; PendingItems is global.
  ReleaseMenuItems(PendingItems);
}

TEST_F(PickModesTest, HowAMarkingMenuEnds) {
  struct Case {
    const char* name;
    MenuMode mode;
    Keys keys;
    std::string result;
    std::string kept;  // marked flags of the kept list; empty: released
    int start;
  };
  // The space bar toggles and then moves down. In the case of the mark taken back, Space, Up,
  // Space clears the first entry again and leaves the bar on the second, so Enter returns Item 02.
  // On the last entry the bar has nowhere to go, but the mark is still set.
  const Case cases[] = {
      {"Esc releases the marked list", MarkingMenu, {Down, Space, Space, Esc}, "*", "", 1},
      {"nothing marked: the text", MarkingMenu, {Down, Enter}, "Item 02", "", 1},
      {"a mark taken back", MarkingMenu, {Space, Up, Space, Enter}, "Item 02", "", 1},
      {"Ctrl+T marks all", MarkingMenu, {Ctrl('t'), Down, Enter}, "*", "vvvvv", 1},
      {"Ctrl+U unmarks all", MarkingMenu, {Space, Space, Ctrl('u'), Enter}, "Item 03", "", 1},
      {"Ctrl+Break ends with the marks",
       MarkingMenu,
       {Down, Down, Space, CtrlBreak},
       "*",
       "..v..",
       3},
      {"the space bar does not mark in a search list",
       SearchMenu,
       {Space, Enter},
       "Item 02",
       "",
       1},
      {"nor does Ctrl+T keep a search list", SearchMenu, {Ctrl('t'), Enter}, "Item 01", "", 1},
      {"a mark on the last entry", MarkingMenu, {CtrlEnd, Space, Enter}, "*", "....v", 5},
  };
  for (const Case& c : cases) {
    AddItems(Numbered(5));
    EXPECT_EQ(Run(c.mode, c.keys), c.result) << c.name;
    EXPECT_EQ(MarkedFlags(), c.kept) << c.name;
    // The start position is compared only for a kept list; in the other cases the number in the
    // table is a filler.
    if (!c.kept.empty()) {
      EXPECT_EQ(StartPosition, c.start) << c.name;
    }
    // Marked lists survive the menu, and without this the next case would add its five entries to
    // the old ones.
    ReleaseMenuItems(PendingItems);
  }
}

TEST_F(PickModesTest, TheSpaceBarMarksOnlyInAMarkingList) {
  struct Case {
    MenuMode mode;
    std::string marks;  // after the space bar
  };
  for (const Case& c :
       {Case{SearchMenu, "     "}, Case{HotLetterMenu, "     "}, Case{MarkingMenu, "v    "}}) {
    fake::RecordEveryKey();
    AddItems(Numbered(5));
    EXPECT_EQ(Run(c.mode, {Space, Esc}), "*");
    // Key 1 is the Esc, so its screen shows what the space bar did before Esc released the list.
    EXPECT_EQ(Marks(AtKey(1), Layout(), 5), c.marks) << int(c.mode);
    EXPECT_EQ(SelectedAtKey(1, Numbered(5), Layout()), 1) << "and the bar moves down";
  }
}

// ---- Browsing ----

TEST_F(PickModesTest, SidewaysShiftsStayWithinTheirBounds) {
  // The longest text has 25 characters; ten show: the limit is 16.
  const std::vector<std::string> entries = {"Short", "ABCDEFGHIJKLMNOPQRSTUVWXY", "Medium length"};
  struct Step {
    std::uint16_t key;
    int firstColumn;  // after the key
    bool beep;
  };
  // The limit is 25 - 10 + 1 = 16. Right adds 2 whenever the column is still below the limit, so
  // 15 becomes 17, one beyond it. Ctrl+Right goes to exactly 16, but from 17 it beeps and does not
  // step back. Left subtracts 2 and is held at 1, which is why 2 becomes 1.
  const Step steps[] = {
      {Right, 3, false},
      {Right, 5, false},
      {Right, 7, false},
      {Right, 9, false},
      {Right, 11, false},
      {Right, 13, false},
      {Right, 15, false},
      {Right, 17, false},
      {Right, 17, true},
      {CtrlRight, 17, true},
      {Left, 15, false},
      {Left, 13, false},
      {CtrlLeft, 1, false},
      {CtrlLeft, 1, true},
      {Left, 1, true},
      {CtrlRight, 16, false},
      {CtrlRight, 16, true},
      {Left, 14, false},
      {CtrlRight, 16, false},
      {Right, 16, true},
      // From the even limit, left shifts stop at 1.
      {Left, 14, false},
      {Left, 12, false},
      {Left, 10, false},
      {Left, 8, false},
      {Left, 6, false},
      {Left, 4, false},
      {Left, 2, false},
      {Left, 1, false},
      {Left, 1, true},
  };
  AddItems(entries);
  Keys keys;
  for (const Step& s : steps) keys.push_back(s.key);
  keys.push_back(Esc);
  EXPECT_EQ(Run(BrowseMenu, keys, 3, 10), "*");
  int beeps = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    beeps += steps[i].beep ? 1 : 0;
    // Step i is key i, and its result is seen when the next key is read; the closing Esc provides
    // that moment for the last step.
    EXPECT_EQ(FirstColumns[i + 1], steps[i].firstColumn) << "step " << i;
    EXPECT_EQ(fake::KeyMoments()[i + 1].errorBeeps, beeps) << "step " << i;
    MenuLayout m = Layout(3, 10);
    m.firstColumn = steps[i].firstColumn;
    ExpectView(AtKey(i + 1), entries, m, 0, 1, "step " + std::to_string(i));
  }
}

TEST_F(PickModesTest, ShiftLimits) {
  struct Case {
    const char* name;
    int longest;
    int width;
    std::vector<int> rights;  // first columns after each Right until it beeps
  };
  // The limit is longest - width + 1. Length 24 gives 15, which odd columns hit exactly; 25 gives
  // 16, passed by one to 17; 11 gives 2, so one Right goes to 3. At 10 the limit is 1, and the
  // first Right already beeps.
  const Case cases[] = {
      {"the limit is reached exactly", 24, 10, {3, 5, 7, 9, 11, 13, 15}},
      {"one beyond the limit", 25, 10, {3, 5, 7, 9, 11, 13, 15, 17}},
      {"one more than the width", 11, 10, {3}},
      {"as long as the width", 10, 10, {}},
      {"shorter than the width", 4, 10, {}},
  };
  for (const Case& c : cases) {
    fake::ClearRecords();
    FirstColumns.clear();
    AddItems({"x", std::string(c.longest, 'y')});
    // One more Right than the successful ones makes the last one beep, and Ctrl+Right after it has
    // to beep as well.
    Keys keys(c.rights.size() + 1, Right);
    keys.push_back(CtrlRight);
    keys.push_back(Esc);
    Run(BrowseMenu, keys, 2, c.width);
    for (std::size_t i = 0; i < c.rights.size(); ++i) {
      EXPECT_EQ(FirstColumns[i + 1], c.rights[i]) << c.name << " " << i;
    }
    const int last = c.rights.empty() ? 1 : c.rights.back();
    EXPECT_EQ(FirstColumns[c.rights.size() + 1], last) << c.name;
    EXPECT_EQ(fake::ErrorBeeps(), 2) << "the last Right and Ctrl+Right, " << c.name;
  }
}

TEST_F(PickModesTest, SidewaysKeysBeepOutsideTheBrowseView) {
  for (MenuMode mode : {SearchMenu, HotLetterMenu, MarkingMenu}) {
    fake::ClearRecords();
    FirstColumns.clear();
    // The text of 40 characters is far wider than the 10 columns, so there would be room to shift.
    // The beeps come from the mode, not from a short text.
    AddItems({"a", std::string(40, 'b')});
    EXPECT_EQ(Run(mode, {Right, CtrlRight, Left, CtrlLeft, Esc}, 2, 10), "*");
    EXPECT_EQ(fake::ErrorBeeps(), 4) << int(mode);
    EXPECT_EQ(FirstColumns.back(), 1) << int(mode);
  }
}

TEST_F(PickModesTest, TheBrowseViewScrollsAndPagesAndNeverChoosesWithEnter) {
  const std::vector<std::string> entries = Numbered(20);
  struct Case {
    const char* name;
    Keys keys;
    std::vector<int> tops;  // after each key
  };
  // A page is four entries, one less than the five rows, so one line stays in view. Paging may go
  // on until only the last entry shows: 16 + 4 is cut to 19. Scrolling and Ctrl+End stop at 15,
  // where the last five entries fill the window.
  const Case cases[] = {
      {"Enter pages down", Keys(6, Enter), {4, 8, 12, 16, 19, 19}},
      {"down and the space bar scroll", {Down, Space, Ctrl('x'), Up, Ctrl('e')}, {1, 2, 3, 2, 1}},
      {"up at the start", {Up, Ctrl('w')}, {0, 0}},
      {"paging up", {Enter, Enter, PgUp}, {4, 8, 4}},
      {"scrolling at the end", {CtrlEnd, Down, Space, Up}, {15, 15, 15, 14}},
  };
  for (const Case& c : cases) {
    fake::RecordEveryKey();
    AddItems(entries);
    Keys keys = c.keys;
    // Enter only pages here, so Esc is needed to end the run.
    keys.push_back(Esc);
    EXPECT_EQ(Run(BrowseMenu, keys), "*") << c.name;
    for (std::size_t i = 0; i < c.tops.size(); ++i) {
      EXPECT_EQ(ReadList(AtKey(i + 1), entries, Layout()).top, c.tops[i]) << c.name << " " << i;
    }
    ExpectEveryMomentSound(entries, Layout(), c.name);
  }
}

TEST_F(PickModesTest, WhatEndsABrowseView) {
  struct Case {
    Keys keys;
    std::string result;
  };
  // Apart from Esc, the closing key returns the entry at the top of the view: one page down puts
  // index 4, Item 05, there, and a single Down puts Item 02 there.
  const Case cases[] = {
      {{Enter, CtrlBreak}, "Item 05"},
      {{Down, static_cast<std::uint16_t>(0x0080)}, "Item 02"},
      {{Enter, Enter, Esc}, "*"},
  };
  for (const Case& c : cases) {
    AddItems(Numbered(20));
    EXPECT_EQ(Run(BrowseMenu, c.keys), c.result);
    // An empty queue shows that no earlier key closed the view.
    EXPECT_EQ(fake::KeysLeft(), 0u);
    EXPECT_EQ(PendingItems.first, nullptr);
  }
}

}  // namespace
}  // namespace quentaro
