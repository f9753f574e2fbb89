/*
 * Drives PickMenu with scripted key words and checks its answer, the screens recorded as the keys
 * were read and the state it leaves behind. The list entries and the keys are queued before the
 * call, since the menu runs until one of those keys ends it. Screens are then read back through
 * the fixture's recorded moments, where moment n shows the effect of the keys before key n.
 * Handlers, hooks and hot keys are plain functions that leave what they saw in variables shared by
 * the tests, so a test clears the ones it relies on before it starts.
 */
#include "windows/pick_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/display.h"
#include "screen/keyboard.h"
#include "support/editor_support.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/item_list.h"
#include "windows/menu_screens.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

using namespace fake::key;
using Keys = std::vector<std::uint16_t>;

// The first letters E, L, S, N and C all differ, so one letter is enough to pick an entry. The
// longest text, "Clear All Options", has 17 characters and fills the list width used below.
const std::vector<std::string> OptionMenuItems = {"Edit Description", "Load Option Set",
                                                  "Save Option Set", "Name Option Set",
                                                  "Clear All Options"};

class PickMenuTest : public MenuTest {
 protected:
  // Queues only the entries: the caller must have pushed a key that ends the menu. In each colour
  // word the high byte serves the colour display and the low byte the monochrome one, so 0x4F0F
  // gives a frame of 0x4F or 0x0F.
  static std::string OptionMenu() {
    AddItems(OptionMenuItems);
    return PickMenu(1, 10, 5, 17, " Option Menu ", HotLetterMenu, 0x4F0F, 0x4707, 0x7070).Str();
  }
  // Twenty entries in five rows at (2, 20), twelve characters wide.
  static constexpr MenuLayout Twenty{2, 20, 5, 12};
  // Queues entries and keys itself; the last key must be one that ends the menu, such as Enter or
  // Esc.
  static std::string TwentyMenu(const Keys& keys, MenuMode mode = HotLetterMenu) {
    AddItems(Numbered(20));
    fake::PushKeyWords(keys);
    return PickMenu(2, 20, 5, 12, "", mode, 0x1F07, 0x4707, 0x7070).Str();
  }
};

TEST_F(PickMenuTest, TheOptionMenuCellByCell) {
  struct Case {
    DisplayKindCode kind;
    std::uint8_t frame, body, bar, bright;
  };
  // The bright colour is the body colour with bit 0x08 flipped: 0x47 becomes 0x4F and 0x07 becomes
  // 0x0F.
  const Case cases[] = {{Color, 0x4F, 0x47, 0x70, 0x4F}, {Monochrome, 0x0F, 0x07, 0x70, 0x0F}};
  for (const Case& c : cases) {
    DisplayKind = c.kind;
    fake::FillScreen('.', 0x1E);
    // Starts the list of moments afresh, so that AtKey(0) below is this pass's screen and not the
    // one of the display kind before.
    fake::RecordEveryKey();
    fake::PushKey(Esc);
    EXPECT_EQ(OptionMenu(), "*");
    const fake::ScreenImage& s = AtKey(0);
    // The window: rows 1 to 7, columns 10 to 30.
    EXPECT_EQ(s.Text(1, 10, 21), "\xD5\xCD\xCD\x10 Option Menu \x11\xCD\xCD\xB8");
    EXPECT_EQ(s.Text(7, 10, 21), "\xD4" + std::string(19, '\xCD') + "\xBE");
    EXPECT_EQ(s.Attrs(1, 10, 21), std::vector<std::uint8_t>(21, c.frame));
    EXPECT_EQ(s.Attrs(7, 10, 21), std::vector<std::uint8_t>(21, c.frame));
    EXPECT_EQ(s.Text(0, 0, 80), std::string(80, '.'));
    EXPECT_EQ(s.Text(1, 0, 10), std::string(10, '.'));
    EXPECT_EQ(s.Ch(1, 31), '.');
    // A list row takes 21 columns: frame at 10, mark at 11, text at 12 to 28, a blank at 29 and
    // frame at 30. The bar covers only the 17 text columns, so the mark column and the blank keep
    // their own colours on the bar's row too.
    for (int i = 0; i < 5; ++i) {
      const int row = 2 + i;
      const std::string text =
          OptionMenuItems[i] + std::string(17 - OptionMenuItems[i].size(), ' ');
      EXPECT_EQ(s.Text(row, 10, 21), "\xB3 " + text + " \xB3") << row;
      EXPECT_EQ(s.Attr(row, 10), c.frame) << row;
      EXPECT_EQ(s.Attr(row, 11), c.bright) << "the mark column, row " << row;
      EXPECT_EQ(s.Attr(row, 29), c.body) << "the blank column, row " << row;
      EXPECT_EQ(s.Attr(row, 30), c.frame) << row;
      std::vector<std::uint8_t> attrs(17, i == 0 ? c.bar : c.body);
      if (i > 0) attrs[0] = c.bright;  // the hot letter, off the bar
      EXPECT_EQ(s.Attrs(row, 12, 17), attrs) << row;
    }
    // The shadow under the window and right of it.
    EXPECT_EQ(s.Attrs(8, 12, 20), std::vector<std::uint8_t>(20, 0x07));
    // The shadow changes only colours; the background's character shows through it. It starts two
    // columns right of the window's left edge, at column 12 for a window at column 10.
    EXPECT_EQ(s.Ch(8, 12), '.');
    EXPECT_EQ(fake::Screen().Row(2), std::string(80, '.')) << "closed again";
  }
}

TEST_F(PickMenuTest, AHotLetterChoosesAtOnceInEitherCase) {
  struct Case {
    std::uint16_t key;
    std::string result;
  };
  const Case cases[] = {{Char('l'), "Load Option Set"},
                        {Char('L'), "Load Option Set"},
                        {Char('c'), "Clear All Options"},
                        {Char('N'), "Name Option Set"},
                        {Esc, "*"}};
  // No Enter follows the letter. The checks after the call make sure that nothing carries over
  // into the next case: no unread key, no entry still queued and no open window.
  for (const Case& c : cases) {
    fake::PushKey(c.key);
    EXPECT_EQ(OptionMenu(), c.result);
    EXPECT_EQ(fake::KeysLeft(), 0u);
    EXPECT_EQ(PendingItems.first, nullptr) << "the list is released";
    EXPECT_EQ(WindowDepth, 0);
  }
}

TEST_F(PickMenuTest, MovesScrollsPagesAndJumps) {
  const std::uint16_t CtrlE = Ctrl('e'), CtrlX = Ctrl('x'), CtrlW = Ctrl('w'), CtrlZ = Ctrl('z'),
                      CtrlR = Ctrl('r'), CtrlC = Ctrl('c'), Space = Char(' ');
  const std::uint16_t F5 = F(5);
  // The three numbers must agree: chosen is top + barRow - 1. With top 3 and the bar on row 5, the
  // entry under the bar is index 7, "Item 08".
  struct Case {
    const char* name;
    Keys keys;
    int top;  // index of the entry on row 1
    int barRow;
    int chosen;  // index of the entry under the bar
  };
  // A page is one row less than the window, so page down goes from top 0 to 4 and then 8. The last
  // entry puts top at 20 - 5 = 15; a page down from there gives top 19, a page with one entry
  // only. Scrolling up from that page gives top 18 with the bar still on index 19, now on row 2.
  const Case cases[] = {
      {"no key", {}, 0, 1, 0},
      {"down", {Down, Down, Down}, 0, 4, 3},
      {"Ctrl+X", {CtrlX, CtrlX, CtrlX}, 0, 4, 3},
      {"space moves down", {Space, Space, Space}, 0, 4, 3},
      {"down past the last row scrolls", {Down, Down, Down, Down, Down}, 1, 5, 5},
      {"and scrolls again", {Down, Down, Down, Down, Down, Down, Down}, 3, 5, 7},
      {"up to the first row", {Down, Down, Down, Down, Down, Up, Up, Up, Up}, 1, 1, 1},
      {"up past the first row scrolls",
       {Down, Down, Down, Down, Down, Up, Up, Up, Up, Up},
       0,
       1,
       0},
      {"Ctrl+E", {Down, Down, CtrlE}, 0, 2, 1},
      {"up at the first entry", {Up}, 0, 1, 0},
      {"bottom of window", {End}, 0, 5, 4},
      {"top of window", {Down, Down, Down, Down, Down, Down, Down, Home}, 3, 1, 3},
      {"page down", {PgDn}, 4, 1, 4},
      {"Ctrl+C twice", {CtrlC, CtrlC}, 8, 1, 8},
      {"page down keeps the bar's row", {Down, Down, PgDn}, 4, 3, 6},
      {"page up", {PgDn, PgDn, PgUp}, 4, 1, 4},
      {"Ctrl+R", {PgDn, Down, CtrlR}, 0, 2, 1},
      {"page up near the top", {Down, Down, PgUp}, 0, 1, 0},
      {"last entry", {CtrlEnd}, 15, 5, 19},
      {"down on the last entry", {CtrlEnd, Down, Down}, 15, 5, 19},
      {"space on the last entry", {CtrlEnd, Space}, 15, 5, 19},
      {"page down from the last page", {CtrlEnd, PgDn}, 19, 1, 19},
      {"and again", {CtrlEnd, PgDn, PgDn}, 19, 1, 19},
      {"first entry", {CtrlEnd, CtrlHome}, 0, 1, 0},
      {"scroll down takes the bar along", {CtrlZ}, 1, 1, 1},
      {"scroll down with the bar lower", {Down, Down, CtrlZ}, 1, 2, 2},
      {"Ctrl+PgDn", {Down, Down, CtrlPgDn, CtrlPgDn}, 2, 1, 2},
      {"scroll down at the end", {CtrlEnd, CtrlZ}, 15, 5, 19},
      {"scroll up at the start", {CtrlW, CtrlPgUp}, 0, 1, 0},
      {"scroll up with the bar on the last row", {CtrlEnd, CtrlW}, 14, 5, 18},
      {"scroll up with the bar higher", {CtrlEnd, Up, CtrlW}, 14, 5, 18},
      {"then up", {CtrlEnd, Up, CtrlW, Up}, 14, 4, 17},
      {"then down", {CtrlEnd, Up, CtrlW, Down}, 15, 5, 19},
      {"Ctrl+PgUp then up and down", {CtrlEnd, Up, Up, CtrlPgUp, Up, Down, Down}, 14, 5, 18},
      {"scroll up onto a short last page", {CtrlEnd, PgDn, CtrlW}, 18, 2, 19},
      {"then up and down", {CtrlEnd, PgDn, CtrlW, Up, Down, Up}, 18, 1, 18},
      {"bottom of a short window", {CtrlEnd, PgDn, CtrlW, Home, End}, 18, 2, 19},
      {"up on a short page scrolls it back", {CtrlEnd, PgDn, Up, Up}, 17, 1, 17},
      {"keys without a meaning", {F5, AltU, Ins, Down}, 0, 2, 1},
  };
  for (const Case& c : cases) {
    fake::RecordEveryKey();
    Keys keys = c.keys;
    // Enter does two jobs: it ends the menu with the entry under the bar, and reading it records
    // the screen that the case's last key left, which AtLastKey returns.
    keys.push_back(Enter);
    const std::vector<std::string> entries = Numbered(20);
    EXPECT_EQ(TwentyMenu(keys), entries[c.chosen]) << c.name;
    ExpectView(AtLastKey(), entries, Twenty, c.top, c.barRow, c.name);
    ExpectEveryMomentSound(entries, Twenty, c.name);
    EXPECT_EQ(fake::ErrorBeeps(), 0) << c.name;
    // Error beeps are counted since the last clearing, so a beep in one case would otherwise be
    // charged to the next.
    fake::ClearRecords();
  }
}

// Puts a star into the mark column of list row 4 as the key numbered
// PokeAtKey is read, so a test can tell which rows that key redraws.
std::size_t PokeAtKey = 0;
// Must be set to 0 before each run, since PokeRowFour compares it with an index counted from that
// run's first key.
std::size_t KeysSeen = 0;
// Runs before the menu acts on the key, so the star is on the screen when the menu redraws for it.
// A row that is left alone keeps the star, a moved line carries it along and a full redraw wipes
// it out. The key itself is not changed or consumed.
void PokeRowFour(std::uint8_t&, bool&) {
  if (KeysSeen++ == PokeAtKey) fake::PutText(2 + 4, 21, "*", 0x47);
}

TEST_F(PickMenuTest, OneLineMovesRedrawOnlyWhatChanged) {
  const std::uint16_t CtrlW = Ctrl('w'), CtrlZ = Ctrl('z');
  struct Case {
    const char* name;
    Keys before;  // keys before the one looked at
    std::uint16_t key;
    int starRow;  // where the star is after the key; 0: redrawn away
  };
  const Case cases[] = {
      {"down moves the bar over two rows", {}, Down, 4},
      {"so does up", {Down, Down}, Up, 4},
      {"top of window", {Down, Down}, Home, 4},
      {"bottom of window", {}, End, 4},
      {"down past the last row deletes a line", {Down, Down, Down, Down}, Down, 3},
      {"up past the first row inserts one", {Down, Down, Down, Down, Down, Up, Up, Up, Up}, Up, 5},
      {"scroll down", {}, CtrlZ, 3},
      {"scroll up", {CtrlZ}, CtrlW, 5},
      {"page down redraws every row", {}, PgDn, 0},
      {"as does the first entry", {PgDn}, CtrlHome, 0},
      {"and the last", {}, CtrlEnd, 0},
  };
  for (const Case& c : cases) {
    KeysSeen = 0;
    // Keys are counted from 0, so the number of keys before the examined one is also its index:
    // after {Down, Down} the star is put at key 2.
    PokeAtKey = c.before.size();
    // The order of this handler and the recorder in the chain does not matter. The star is put at
    // the examined key, while the screen compared is the one recorded at the Esc after it.
    AddHotKey(PokeRowFour, AllDepths);
    fake::RecordEveryKey();
    Keys keys = c.before;
    keys.push_back(c.key);
    keys.push_back(Esc);
    TwentyMenu(keys);
    const fake::ScreenImage& after = AtLastKey();
    int starRow = 0;
    for (int r = 1; r <= 5; ++r) {
      if (after.Ch(2 + r, 21) == '*') starRow = r;
    }
    EXPECT_EQ(starRow, c.starRow) << c.name << "\n" << after.Dump();
    // The star's handler must not stay for the next pass, where a second copy would count each key
    // twice. After the reset the screen, the windows and the menus need their set-up again, in the
    // fixture's order.
    fake::Reset();
    InitScreen();
    InitWindows();
    InitMenus();
  }
}

TEST_F(PickMenuTest, SidewaysKeysAndLettersWithoutAHotLetterBeep) {
  struct Case {
    const char* name;
    Keys keys;
    int beeps;
  };
  // Every entry begins with "I", so "z" finds none. "[" comes right after "Z" and the character
  // before "a" right before the small letters, so both edges of the letter range are tried. Each
  // of these keys costs one beep and leaves the bar on the first entry.
  const Case cases[] = {
      {"left and right", {Left, Right, Extended(115), Extended(116)}, 4},
      {"no entry has that hot letter", {Char('z')}, 1},
      {"not a hot letter at all", {Char('~'), Char('['), Char('a' - 1)}, 3},
  };
  for (const Case& c : cases) {
    fake::ClearRecords();
    Keys keys = c.keys;
    keys.push_back(Enter);
    EXPECT_EQ(TwentyMenu(keys), "Item 01") << c.name;
    EXPECT_EQ(fake::ErrorBeeps(), c.beeps) << c.name;
  }
}

// The Down before the key under test makes the answer tell: "Item 02" can come neither from a
// cancelled menu, which answers "*", nor from a menu that ignored the bar.
TEST_F(PickMenuTest, ChoosingKeys) {
  for (const std::uint16_t key : {Enter, CtrlBreak, static_cast<std::uint16_t>(0x0080)}) {
    EXPECT_EQ(TwentyMenu({Down, key}), "Item 02") << key;
    EXPECT_EQ(fake::KeysLeft(), 0u);
  }
}

TEST_F(PickMenuTest, HotLetters) {
  // The hot letter is the first character from "!" to "9" or "A" to "Z".
  const std::vector<std::string> entries = {"Edit",    "  9 lives", "apple",
                                            "the End", "#1 fan",    "x-ray"};
  // In "the End" the small letters and the space, which lies just below "!", are passed over, so
  // "E" in column 5 is the hot letter. "apple" has no character in either range.
  const int hotColumn[] = {1, 3, 0, 5, 1, 2};  // 1-based in the text; 0: none
  const MenuLayout m{3, 30, 6, 10, 0x1E, 0x70};
  AddItems(entries);
  fake::PushKey(Esc);
  PickMenu(3, 30, 6, 10, "", HotLetterMenu, 0x1F07, 0x1E07, 0x7070);
  const fake::ScreenImage& s = AtKey(0);
  // The first entry is under the bar, where the hot letter is not set off. In the other rows the
  // flip takes the body colour 0x1E, which already has bit 0x08 on, down to 0x16.
  for (int i = 0; i < 6; ++i) {
    std::vector<std::uint8_t> attrs(10, i == 0 ? m.barAttr : m.bodyAttr);
    // Off the bar, in the body colour with the intensity flipped.
    if (i > 0 && hotColumn[i] > 0) attrs[hotColumn[i] - 1] = 0x1E ^ 0x08;
    EXPECT_EQ(s.Attrs(m.ScreenRow(i + 1), m.TextCol(), 10), attrs) << entries[i];
  }

  struct Case {
    std::uint16_t key;
    std::string result;
    int beeps;
  };
  const Case cases[] = {
      {Char('e'), "Edit", 0},  // the first entry with the letter wins
      {Char('9'), "  9 lives", 0}, {Char('#'), "#1 fan", 0},
      {Char('-'), "x-ray", 0},     {Char('a'), "*", 1},  // "apple" has no hot letter
      {Char('x'), "*", 1},                               // "x-ray"'s hot letter is "-"
      {Char('t'), "*", 1},
  };
  for (const Case& c : cases) {
    fake::ClearRecords();
    AddItems(entries);
    // The Esc is there for letters that match nothing: it ends the menu with "*". When a letter
    // does match, the Esc stays unread, which is why one key is left over and has to be cleared
    // before the next case.
    fake::PushKeyWords({c.key, Esc});
    EXPECT_EQ(PickMenu(3, 30, 6, 10, "", HotLetterMenu, 0x1F07, 0x1E07, 0x7070).Str(), c.result)
        << c.key;
    EXPECT_EQ(fake::ErrorBeeps(), c.beeps) << c.key;
    EXPECT_EQ(fake::KeysLeft(), c.result == "*" ? 0u : 1u) << "a hot letter ends the menu at once";
    fake::ClearKeys();
  }
}

// The screen the choose handler sees: the menu with its bar on the choice.
fake::ScreenImage AtChoice;
// A hot letter ends the menu without another key being read, so the recorder never gets a screen
// with the bar on the chosen entry. The choose handler runs at that point; it leaves the accept
// flag as it is, and the choice stands.
void RememberTheScreen(CountedString<255>&, bool&) {
  AtChoice = fake::TakeScreen();
}

TEST_F(PickMenuTest, AHotLetterBringsItsEntryIntoView) {
  struct Case {
    const char* name;
    Keys keys;
    int chosen;
    int top;
    int barRow;
  };
  // With a small "item " the numbered entries have a digit as their hot letter, so D, E and Z each
  // belong to one entry only.
  std::vector<std::string> entries = Numbered(30, "item ");
  entries[3] = "Delta";
  entries[8] = "Echo";
  entries[25] = "Zulu";
  // An entry already in view leaves the list where it is: after PgDn the rows show 4 to 8, so
  // "Echo" at 8 is on row 5. An entry out of view goes to row 1, whether the list moves down to 25
  // or back from 25 to 3.
  const Case cases[] = {
      {"inside the window", {Char('d')}, 3, 0, 4},
      {"below the window", {Char('z')}, 25, 25, 1},
      {"above the window", {CtrlEnd, Char('d')}, 3, 3, 1},
      {"on the window's last row after a page", {PgDn, Char('e')}, 8, 4, 5},
  };
  const MenuLayout m{2, 20, 5, 12};
  for (const Case& c : cases) {
    AddItems(entries);
    // Set again in each pass, because a choose handler serves one menu only.
    SetChooseHandler(RememberTheScreen);
    Keys keys = c.keys;
    fake::PushKeyWords(keys);
    EXPECT_EQ(PickMenu(2, 20, 5, 12, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070).Str(),
              entries[c.chosen])
        << c.name;
    ExpectView(AtChoice, entries, m, c.top, c.barRow, c.name);
  }
}

TEST_F(PickMenuTest, InitialSelectionFromTheStartPosition) {
  struct Case {
    int count, rows, start;
    int top;  // index of the first entry shown
    int barRow;
  };
  // Start counts from 1. If the list is longer than the window and start lies beyond the middle
  // row, (rows + 1) / 2, the entry is put on that row: for 10 rows and start 15 the bar is on row
  // 5 and the top is index 14 - 4 = 10. For 5 rows and start 7 it is row 3 and top 4. A list that
  // fits is not scrolled, so start 8 of 10 is simply row 8.
  const Case cases[] = {
      {20, 10, 15, 10, 5},  // the 11th entry first, the bar on row 5
      {20, 10, 5, 0, 5},   {20, 10, 6, 1, 5}, {20, 10, 20, 15, 5}, {20, 10, 99, 15, 5},
      {20, 10, 1, 0, 1},   {10, 10, 8, 0, 8}, {5, 10, 4, 0, 4},    {20, 1, 7, 6, 1},
      {20, 2, 7, 6, 1},    {20, 3, 7, 5, 2},  {20, 4, 7, 5, 2},    {20, 5, 7, 4, 3},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.count) + " entries, " + std::to_string(c.rows) +
                             " rows, start " + std::to_string(c.start);
    fake::RecordEveryKey();
    const std::vector<std::string> entries = Numbered(c.count);
    AddItems(entries);
    StartPosition = static_cast<std::int16_t>(c.start);
    fake::PushKey(Enter);
    // A start past the end counts as the last entry: 99 of 20 gives index 19.
    const int chosen = std::min(c.start, c.count) - 1;
    EXPECT_EQ(PickMenu(1, 1, c.rows, 12, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070).Str(),
              entries[chosen])
        << name;
    const MenuLayout m{1, 1, std::min(c.rows, c.count), 12};
    ExpectView(AtLastKey(), entries, m, c.top, c.barRow, name);
    // The menu puts the start position back to 1, so the next menu opens on its first entry unless
    // its caller sets it again.
    EXPECT_EQ(StartPosition, 1) << name;
  }
}

TEST_F(PickMenuTest, RowsShrinkToTheEntriesUnlessNegative) {
  struct Case {
    int rows;
    int listRows;
  };
  const std::vector<std::string> entries = Numbered(4);
  // A positive count is an upper limit, so 10 rows for 4 entries become 4. A negative one is a
  // fixed height: -10 keeps 10 rows with 6 of them empty, and -2 shows two of the four entries.
  for (const Case& c : {Case{10, 4}, Case{4, 4}, Case{-10, 10}, Case{-4, 4}, Case{-2, 2}}) {
    fake::RecordEveryKey();
    fake::FillScreen('.', 0x1E);
    AddItems(entries);
    fake::PushKey(Esc);
    PickMenu(3, 5, c.rows, 10, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070);
    const fake::ScreenImage& s = AtKey(0);
    const MenuLayout m{3, 5, c.listRows, 10};
    ExpectView(s, entries, m, 0, 1, std::to_string(c.rows));
    // The frame's top is on row 3 and the list below it, so ten list rows put the bottom line on
    // row 14. The row after that holds the shadow, and the one after the shadow is background
    // again.
    const int bottom = 3 + c.listRows + 1;
    EXPECT_EQ(s.Ch(bottom, 5), '\xD4') << c.rows;
    EXPECT_EQ(s.Ch(bottom + 1, 8), '.') << c.rows;
    EXPECT_EQ(s.Attr(bottom + 1, 8), 0x07) << "the shadow, " << c.rows;
    EXPECT_EQ(s.Attr(bottom + 2, 8), 0x1E) << c.rows;
    // Runs only when there are more than four list rows. The 12 columns are the mark column, the
    // text and the blank after it, all in the body colour.
    for (int r = 5; r <= c.listRows; ++r) {
      EXPECT_EQ(s.Text(3 + r, 6, 12), std::string(12, ' ')) << "empty row " << r;
      EXPECT_EQ(s.Attrs(3 + r, 6, 12), std::vector<std::uint8_t>(12, 0x47)) << r;
    }
  }
}

TEST_F(PickMenuTest, ScrollMarksUseTheWindowsOwnEdge) {
  const std::vector<std::string> entries = Numbered(8);
  MenuLayout m{2, 20, 3, 12};
  m.edge = 'E';  // the right edge of "ABCDEFGH"
  AddItems(entries);
  // Has to be set before the call, since the menu draws its window while it opens. Where no scroll
  // mark is due, the edge must show this frame's own character again.
  WindowFrame = "ABCDEFGH";
  fake::PushKeyWords({Down, Down, Down, CtrlEnd, CtrlHome, Esc});
  PickMenu(2, 20, 3, 12, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070);
  ExpectEveryMomentSound(entries, m, "custom frame");
  // The third Down leaves the three rows and scrolls to top 1, seen at key 3. The last entry then
  // gives 8 - 3 = 5, and the first entry 0.
  const int tops[] = {0, 0, 0, 1, 5, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ReadList(AtKey(i), entries, m).top, tops[i]) << i;
  // The marks keep the frame's colour.
  EXPECT_EQ(AtKey(3).Ch(3, 35), '\x18');
  // At key 3 the rows show entries 1 to 3 of 0 to 7, so there is more in both directions and both
  // marks are drawn. Their column is 20 + 12 + 3 = 35.
  EXPECT_EQ(AtKey(3).Attr(3, 35), 0x1F);
  EXPECT_EQ(AtKey(3).Attr(5, 35), 0x1F);
}

TEST_F(PickMenuTest, MarkAllAndUnmarkAllInAHotLetterMenu) {
  const std::vector<std::string> entries = Numbered(3);
  const MenuLayout m{2, 20, 3, 12};
  AddItems(entries);
  // Ctrl+T marks all and Ctrl+U takes all marks away. A screen shows the state before its own key
  // is handled, so the first one has no marks and the one at Enter shows the second marking.
  fake::PushKeyWords({Ctrl('t'), Ctrl('u'), Ctrl('t'), Enter});
  EXPECT_EQ(PickMenu(2, 20, 3, 12, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070).Str(), "Item 01");
  const char marks[] = {' ', '\xFB', ' ', '\xFB'};
  for (int i = 0; i < 4; ++i) {
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(AtKey(i).Ch(m.ScreenRow(r), m.MarkCol()), marks[i]) << i << " " << r;
      EXPECT_EQ(AtKey(i).Attr(m.ScreenRow(r), m.MarkCol()), 0x4F) << i << " " << r;
    }
  }
  EXPECT_EQ(PendingItems.first, nullptr) << "only a marking list is kept";
}

// ---- The choose handler and the open hook ----

int HandlerCalls = 0;
std::vector<std::string> HandlerTexts;

// The count goes up before it is compared, so calls 1 and 2 are refused and the third is accepted.
// The text is noted at every call, refused ones included.
void VetoFirstTwo(CountedString<255>& text, bool& accept) {
  HandlerTexts.push_back(text.Str());
  accept = ++HandlerCalls > 2;
}

void Replace(CountedString<255>& text, bool&) {
  ++HandlerCalls;
  text = "Replaced " + text.Str();
}

// What a handler finds while it runs.
struct InsideHandler {
  bool itemsEmpty;
  int depth;
  std::uint8_t shape;
};
InsideHandler Inside;

void LookAround(CountedString<255>&, bool&) {
  ++HandlerCalls;
  Inside = {PendingItems.first == nullptr, WindowDepth, GetCursorShape()};
}

std::string NestedResult;
fake::ScreenImage AfterNested;

// Runs a menu of its own, then keeps the outer menu going once.
void RunNestedMenu(CountedString<255>& text, bool& accept) {
  ++HandlerCalls;
  HandlerTexts.push_back(text.Str());
  // The count went up before the inner menu runs, so the second call returns here with the accept
  // flag untouched, and the outer menu ends. Without this the outer menu would open an inner one
  // at each choice.
  if (HandlerCalls > 1) return;
  AddItems({"Inner A", "Inner B"});
  NestedResult = PickMenu(10, 40, 5, 10, " Inner ", HotLetterMenu, 0x1F07, 0x1F07, 0x7070).Str();
  // Taken before control goes back to the outer menu, so it shows what closing the inner window
  // restored and not something the outer menu drew afterwards.
  AfterNested = fake::TakeScreen();
  accept = false;
}

TEST_F(PickMenuTest, AHandlerThatVetoesKeepsTheMenuOnTheSameEntry) {
  HandlerCalls = 0;
  HandlerTexts.clear();
  const std::vector<std::string> entries = Numbered(20);
  SetChooseHandler(VetoFirstTwo);
  // Both vetoes fall on "Item 03". Keys are counted from 0: the second Enter is key 3 and sees the
  // menu after one veto, and the Down after it is key 4 and sees it after two.
  EXPECT_EQ(TwentyMenu({Down, Down, Enter, Enter, Down, Enter}), "Item 04");
  EXPECT_EQ(HandlerTexts, (std::vector<std::string>{"Item 03", "Item 03", "Item 04"}));
  // After each veto the menu still shows the bar on the same entry.
  ExpectView(AtKey(3), entries, Twenty, 0, 3, "after one veto");
  ExpectView(AtKey(4), entries, Twenty, 0, 3, "after two");
  EXPECT_EQ(PendingItems.first, nullptr);

  // The handler was for that menu only.
  HandlerCalls = 0;
  EXPECT_EQ(TwentyMenu({Enter}), "Item 01");
  EXPECT_EQ(HandlerCalls, 0);
}

TEST_F(PickMenuTest, AHandlerThatReplacesTheText) {
  HandlerCalls = 0;
  SetChooseHandler(Replace);
  EXPECT_EQ(TwentyMenu({Down, Enter}), "Replaced Item 02");
  EXPECT_EQ(HandlerCalls, 1);
  // A hot letter goes through the handler as well.
  SetChooseHandler(Replace);
  fake::PushKey(Char('s'));
  EXPECT_EQ(OptionMenu(), "Replaced Save Option Set");
}

TEST_F(PickMenuTest, AHandlerRunsWithTheMenusOwnStatePutAside) {
  HandlerCalls = 0;
  SetChooseHandler(LookAround);
  // A shape other than the hidden one, so the test can tell that the menu hides the cursor while
  // it runs and gives this shape back at the end.
  SetCursorShape(CursorBlock);
  EXPECT_EQ(TwentyMenu({Enter}), "Item 01");
  EXPECT_EQ(HandlerCalls, 1);
  // The menu has twenty entries, yet the pending list is empty here: that leaves it free for a
  // handler that builds a menu of its own. The menu's window is still open, hence depth 1.
  EXPECT_TRUE(Inside.itemsEmpty);
  EXPECT_EQ(Inside.depth, 1);
  EXPECT_EQ(Inside.shape, CursorHidden);
  EXPECT_EQ(WindowDepth, 0);
  EXPECT_EQ(GetCursorShape(), CursorBlock);
}

TEST_F(PickMenuTest, AHandlerMayRunAMenuOfItsOwn) {
  HandlerCalls = 0;
  HandlerTexts.clear();
  NestedResult.clear();
  const std::vector<std::string> entries = Numbered(20);
  SetChooseHandler(RunNestedMenu);
  AddItems(entries);
  // Start 7 in five rows gives top 4 with the bar on row 3. The first Down moves to "Item 08" on
  // row 4, where the inner menu opens; the Down after it moves to "Item 09" on row 5.
  StartPosition = 7;
  // Outer: Down, Enter (the handler's menu reads Down and Enter), Down, Enter.
  fake::PushKeyWords({Down, Enter, Down, Enter, Down, Enter});
  EXPECT_EQ(PickMenu(2, 20, 5, 12, "", HotLetterMenu, 0x1F07, 0x4707, 0x7070).Str(), "Item 09");
  EXPECT_EQ(NestedResult, "Inner B");
  EXPECT_EQ(HandlerCalls, 2) << "the inner menu does not call the outer handler";
  EXPECT_EQ(HandlerTexts, (std::vector<std::string>{"Item 08", "Item 09"}));
  // Once the inner menu has closed, the outer one is as it was.
  ExpectView(AfterNested, entries, Twenty, 4, 4, "after the inner menu");
  // The inner window is 10 + 4 = 14 columns wide and starts at (10, 40). Its top line must again
  // hold what was there at the first key, before it opened.
  EXPECT_EQ(AfterNested.Text(10, 40, 14), fake::KeyMoments()[0].screen.Text(10, 40, 14));
  ExpectView(AtLastKey(), entries, Twenty, 4, 5, "the outer menu goes on");
  EXPECT_EQ(PendingItems.first, nullptr);
  EXPECT_EQ(WindowDepth, 0);
}

int CallerHotKeyCalls = 0;
void CallerHotKey(std::uint8_t&, bool&) {
  ++CallerHotKeyCalls;
}

TEST_F(PickMenuTest, TheCallersHotKeysRestWhileTheMenuRuns) {
  CallerHotKeyCalls = 0;
  AddHotKey(CallerHotKey, 0);  // bound to the caller's depth
  EXPECT_EQ(TwentyMenu({Down, Down, Enter}), "Item 03");
  EXPECT_EQ(CallerHotKeyCalls, 0);
  EXPECT_EQ(fake::KeyMoments().size(), 3u) << "while hot keys of every depth see each key";
  EXPECT_NE(HotKeyChain, nullptr);
  std::uint8_t ch = 0;
  bool consumed = false;
  // Calls the handler straight from the chain, with arguments that stand for no real key. A count
  // of exactly 1 shows that the node came back once, neither lost nor doubled.
  for (HotKeyNode* n = HotKeyChain; n != nullptr; n = n->next) {
    if (n->handler == CallerHotKey) n->handler(ch, consumed);
  }
  EXPECT_EQ(CallerHotKeyCalls, 1) << "and the caller's hot key is still there afterwards";
}

int HookCalls = 0;
RegionRect RegionInHook;
std::string ListRowInHook;
// Writes relative to the menu's window, which is the output region at that time: (6, 3) in a
// window at (2, 20) is screen cell (8, 23). The region covers the frame as well, 5 + 2 rows by 12
// + 4 columns, so the bottom line can be reached.
void OpenHook() {
  ++HookCalls;
  RegionInHook = OutputRegion;
  ListRowInHook = fake::Screen().Text(3, 22, 12);
  WriteAt(6, 3, "hint");  // on the bottom frame line
}

TEST_F(PickMenuTest, TheOpenHookRunsOnceBeforeTheListIsDrawn) {
  HookCalls = 0;
  SetMenuOpenHook(OpenHook);
  TwentyMenu({Esc});
  EXPECT_EQ(HookCalls, 1);
  EXPECT_EQ(RegionInHook.top, 2);
  EXPECT_EQ(RegionInHook.left, 20);
  EXPECT_EQ(RegionInHook.height, 7);
  EXPECT_EQ(RegionInHook.width, 16);
  EXPECT_EQ(ListRowInHook, std::string(12, ' ')) << "no entry drawn yet";
  EXPECT_EQ(AtKey(0).Text(8, 23, 4), "hint");
  EXPECT_EQ(AtKey(0).Text(3, 22, 12), "Item 01     ");
  TwentyMenu({Esc});
  EXPECT_EQ(HookCalls, 1) << "for one menu only";
}

// Esc forgets every mark and the list; Enter after marking keeps the list
// with its marks for the caller and answers "*".
TEST_F(PickMenuTest, MarkingMenuKeepsItsMarksOnlyWhenNotEscaped) {
  auto addFruit = [] {
    for (const char* text : {"Apple", "Banana", "Cherry"}) AddMenuItem(text);
  };
  auto run = [] {
    return PickMenu(2, 10, 3, 10, " Fruit ", MarkingMenu, 0x4F0F, 0x4707, 0x7070).Str();
  };
  // A space marks the entry under the bar and moves the bar down, so two spaces mark the first two
  // entries. The list is added again for the second run because Esc has released it.
  addFruit();
  fake::PushKeys(" \x1b");  // mark Apple, then Esc
  EXPECT_EQ(run(), "*");
  EXPECT_EQ(PendingItems.first, nullptr);

  addFruit();
  fake::PushKeys("  \r");  // mark Apple and Banana, then Enter
  EXPECT_EQ(run(), "*");
  // The walk below needs a list that outlived the menu. It now belongs to the caller; here the
  // fixture's TearDown releases it.
  ASSERT_NE(PendingItems.first, nullptr);
  std::string marked;
  for (ItemNode* p = PendingItems.first; p != nullptr; p = p->next) {
    if (ItemMarked(p)) marked += std::string(ItemText(p)) + ";";
  }
  EXPECT_EQ(marked, "Apple;Banana;");
  EXPECT_EQ(WindowDepth, 0);
}

// Left and Right move a browse view by two columns; Ctrl+Left and
// Ctrl+Right go to either end of the longest text.
TEST_F(PickMenuTest, BrowseViewShiftsTwoColumnsAtATime) {
  // The fixture has already started recording every key. This switches the same recorder to the
  // capture key alone and drops earlier moments, so the four capture keys in the script give
  // exactly four screens.
  fake::RecordOnCaptureKey();
  const std::string text = "0123456789ABCDEFGHIJKLMNOP";  // 26 characters in 10 columns
  AddMenuItem(text);
  AddMenuItem("short");
  fake::PushKeyWords({fake::key::Right, fake::key::Right, fake::CaptureKey, fake::key::Left,
                      fake::CaptureKey, fake::key::Extended(ScanCtrlRight), fake::CaptureKey,
                      fake::key::Extended(ScanCtrlLeft), fake::CaptureKey, fake::key::Esc});
  PickMenu(2, 10, 2, 10, " Browse ", BrowseMenu, 0x4F0F, 0x4707, 0x7070);
  ASSERT_EQ(fake::KeyMoments().size(), 4u);
  // Two Rights skip 4 characters and one Left goes back to 2. The right end is 26 - 10 = 16, where
  // "G" stands, and the left end is 0.
  const char* const shown[] = {"456789ABCD", "23456789AB", "GHIJKLMNOP", "0123456789"};
  for (int i = 0; i < 4; ++i) {
    const std::string screen = fake::KeyMoments()[i].screen.Dump();
    EXPECT_NE(screen.find(shown[i]), std::string::npos) << i << "\n" << screen;
  }
}

}  // namespace
}  // namespace quentaro
