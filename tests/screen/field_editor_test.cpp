/*
 * Drives EditField with scripted keys and checks the text it returns, the screen it draws, its
 * exit code and its beeps. Keys are queued in the fake keyboard before the call, because EditField
 * reads until the field ends. A hot-key hook, TakeSnapshot, records the screen at each key read,
 * so the tests can look at states that are gone when the call returns. FieldExitCode carries over
 * from one edit to the next, and the fixture starts it at 5. AutoAdvance decides whether a field
 * that fills up ends by itself, and so whether a closing Enter is read.
 */
#include "screen/field_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/option_store.h"
#include "platform/program.h"
#include "screen/display.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/text.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

namespace key = fake::key;
using Attrs = std::vector<std::uint8_t>;

// A key script: texts type their characters, numbers are BIOS key words.
struct KeyPart {
  // Both constructors are implicit so that a braced list can mix texts and key words: {"XY",
  // key::Enter} becomes three words, one for X, one for Y and one for Enter.
  KeyPart(const char* text) : text(text) {}                  // NOLINT
  KeyPart(std::uint16_t word) : word(word), isWord(true) {}  // NOLINT
  std::string text;
  std::uint16_t word = 0;
  bool isWord = false;
};

std::vector<std::uint16_t> Keys(std::initializer_list<KeyPart> parts) {
  std::vector<std::uint16_t> words;
  for (const KeyPart& p : parts) {
    if (p.isWord) {
      words.push_back(p.word);
    } else {
      for (char ch : p.text) words.push_back(key::Char(ch));
    }
  }
  return words;
}

// What the screen showed when the editor read each key.
struct Snapshot {
  // Scan code in the high byte, character in the low one, the same layout as the words in a key
  // script; masking with 0xFF gives the character.
  std::uint16_t key;
  std::string fieldRow;
  Attrs fieldAttrs;
  int cursorRow, cursorCol;
  std::uint8_t shape;
  std::string indicator;
  Attrs indicatorAttrs;
  std::string messageLine;
};
// Filled by TakeSnapshot, which is a plain function and so has no fixture to store into. Loops
// that run several edits clear it when they need the states of the latest edit alone.
std::vector<Snapshot> Snapshots;
// A row of the whole screen, not of the output region, so a test with a region must work it out:
// top 5 plus field row 1 gives 6.
int SnapshotRow = 2;

// Runs as a hot key while a key is being read, before the editor acts on it. Snapshot n thus shows
// the effect of keys 0 to n-1, and the last one shows the field just before the closing key. Both
// parameters are left alone, so the key goes on to the editor unchanged.
void TakeSnapshot(std::uint8_t&, bool&) {
  Snapshots.push_back({static_cast<std::uint16_t>((LastKeyScan << 8) | LastKeyChar),
                       fake::ScreenRowText(SnapshotRow), fake::ScreenRowAttrs(SnapshotRow),
                       fake::CursorRow(), fake::CursorCol(), GetCursorShape(),
                       fake::Screen().Text(0, 73, 6), fake::Screen().Attrs(0, 73, 6),
                       fake::ScreenRowText(24)});
}

constexpr int FieldRow = 2;
constexpr int FieldCol = 10;
constexpr TextAttr Active = 0x4F;    // entry 3, 0x4F70 on a colour display
constexpr TextAttr Inactive = 0x70;  // entry 2, 0x700F

int Tones(std::uint16_t frequency) {
  int n = 0;
  for (const fake::Tone& t : fake::Tones()) n += t.frequency == frequency ? 1 : 0;
  return n;
}
int ErrorBeeps() {
  return Tones(2500);
}  // BeepError opens with 2500 Hz
// The error sound has no 2250 Hz tone and the click has no 2500 Hz one, so the two counts stay
// apart even when a key causes both.
int ClickBeeps() {
  return Tones(2250);
}

class FieldEditorTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    Snapshots.clear();
    SnapshotRow = FieldRow;
    AddHotKey(TakeSnapshot, AllDepths);
    // 5 lies away from the fixed exit codes, so a result of 6 or 4 means one step forward or back
    // from here.
    FieldExitCode = 5;
  }

  // Edits initial in a field at (2, 10) with the keys typed ahead.
  std::string Edit(std::string_view initial, int width, const std::vector<std::uint16_t>& keys,
                   std::string_view allowed = "", bool upcase = false) {
    CountedString<255> text(initial);
    fake::PushKeyWords(keys);
    EditField(FieldRow, FieldCol, width, text, allowed, upcase);
    return text.Str();
  }

  // The field's cells as the screen shows them.
  static std::string FieldCells(const std::string& row, int width) {
    return row.substr(FieldCol, static_cast<std::size_t>(width));
  }
};

// ---- Editing keys ----

struct EditCase {
  const char* name;
  const char* initial;
  int width;
  std::vector<std::uint16_t> keys;  // Enter is pressed after them
  const char* expected;
};

TEST_F(FieldEditorTest, EditingKeys) {
  // Ctrl-Q is the first half of a two-key command; the key after it selects the action, as a
  // capital or a small letter, and is swallowed if it has no meaning there.
  const std::uint16_t CtrlQ = key::Ctrl('Q');
  // Insert in a full field pushes the tail out: "abcdef" at width 6 becomes "Xabcde", then
  // "XYabcd". One expected string is split in two because C++ would read the letters c, d, e and f
  // after a \x escape as more hex digits.
  const EditCase cases[] = {
      {"typing overwrites", "abcdef", 10, Keys({"XY"}), "XYcdef"},
      {"End then type appends", "abcdef", 10, Keys({key::End, "gh"}), "abcdefgh"},
      {"Ctrl-F is End", "abcdef", 10, Keys({key::Ctrl('F'), "g"}), "abcdefg"},
      {"Ctrl-Q D is End", "abcdef", 10, Keys({CtrlQ, "d", "g"}), "abcdefg"},
      {"Home", "abcdef", 10, Keys({key::End, key::Home, "Z"}), "Zbcdef"},
      {"Ctrl-A is Home", "abcdef", 10, Keys({key::End, key::Ctrl('A'), "Z"}), "Zbcdef"},
      {"Ctrl-Q S is Home", "abcdef", 10, Keys({key::End, CtrlQ, "S", "Z"}), "Zbcdef"},
      {"Right", "abcdef", 10, Keys({key::Right, key::Right, "Z"}), "abZdef"},
      {"Ctrl-D is Right", "abcdef", 10, Keys({key::Ctrl('D'), key::Ctrl('D'), "Z"}), "abZdef"},
      {"Right stops one after the end", "abc", 10, Keys({key::End, key::Right, key::Right, "Z"}),
       "abcZ"},
      {"Left stops at the start", "abcdef", 10, Keys({key::Left, "Z"}), "Zbcdef"},
      {"Ctrl-S is Left", "abcdef", 10, Keys({key::Right, key::Right, key::Ctrl('S'), "Z"}),
       "aZcdef"},
      {"Backspace at the start does nothing", "abcdef", 10, Keys({key::Backspace}), "abcdef"},
      {"Backspace at the end", "abcdef", 10, Keys({key::End, key::Backspace}), "abcde"},
      {"Backspace in the middle", "abcdef", 10, Keys({key::Right, key::Right, key::Backspace}),
       "acdef"},
      {"Del", "abcdef", 10, Keys({key::Right, key::Del}), "acdef"},
      {"Ctrl-G is Del", "abcdef", 10, Keys({key::Ctrl('G')}), "bcdef"},
      {"Ctrl-Backspace is Del", "abcdef", 10, Keys({key::CtrlBackspace}), "bcdef"},
      {"Del after the end removes nothing", "abcdef", 10, Keys({key::End, key::Del}), "abcdef"},
      {"Ctrl-T deletes to the end", "abcdef", 10, Keys({key::Right, key::Right, key::Ctrl('T')}),
       "ab"},
      {"Ctrl-Q Y deletes to the end", "abcdef", 10, Keys({key::Right, CtrlQ, "y"}), "a"},
      {"Ctrl-Y clears", "abcdef", 10, Keys({key::End, key::Ctrl('Y'), "q"}), "q"},
      {"Ctrl-U restores", "abcdef", 10, Keys({"XY", key::Del, key::Ctrl('U')}), "abcdef"},
      {"Alt-U restores", "abcdef", 10, Keys({key::Ctrl('Y'), key::AltU}), "abcdef"},
      {"Ins inserts", "abcdef", 10, Keys({key::Ins, "XY"}), "XYabcdef"},
      {"Ctrl-V inserts", "abcdef", 10, Keys({key::Right, key::Ctrl('V'), "X"}), "aXbcdef"},
      {"insert into a full field drops the last", "abcdef", 6, Keys({key::Ins, "XY"}), "XYabcd"},
      {"insert toggles back to overwrite", "abcdef", 10, Keys({key::Ins, "X", key::Ins, "Y"}),
       "XYbcdef"},
      {"Ctrl-Q with another key does nothing", "abcdef", 10, Keys({CtrlQ, "z"}), "abcdef"},
      {"characters from 128 up", "abcdef", 10, Keys({key::Char('\xc8'), key::Char('\xff')}),
       "\xc8\xff"
       "cdef"},
      {"control characters are refused", "abc", 10,
       Keys({key::Ctrl('B'), key::Ctrl('C'), key::Ctrl('Z'), key::Char('\x1c')}), "abc"},
      {"a longer text starts cut to the width", "abcdefghijkl", 5, Keys({key::End, "Z"}), "abcde"},
      // A full field: the deleting keys must blank the field's last cell too.
      {"Ctrl-T in a full field", "abcdef", 6, Keys({key::Right, key::Right, key::Ctrl('T')}), "ab"},
      {"Ctrl-T at the start of a full field", "abcdef", 6, Keys({key::Ctrl('T')}), ""},
      {"Ctrl-Q Y in a full field", "abcdef", 6, Keys({key::Right, CtrlQ, "y"}), "a"},
      {"Del in a full field", "abcdef", 6, Keys({key::Right, key::Del}), "acdef"},
      {"Del on the last cell of a full field", "abcdef", 6, Keys({key::End, key::Left, key::Del}),
       "abcde"},
      {"Ctrl-G in a full field", "abcdef", 6, Keys({key::Ctrl('G')}), "bcdef"},
      {"Backspace in a full field", "abcdef", 6, Keys({key::End, key::Backspace}), "abcde"},
      {"Backspace inside a full field", "abcdef", 6, Keys({key::Right, key::Backspace}), "bcdef"},
      {"Ctrl-Y in a full field", "abcdef", 6, Keys({key::Ctrl('Y')}), ""},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Left alone, the code would grow by one with every Enter, and the second case would end with
    // 7.
    FieldExitCode = 5;
    // With AutoAdvance on, a key that fills the field would end the edit and leave Enter in the
    // queue for the next case.
    AutoAdvance = false;
    Snapshots.clear();
    std::vector<std::uint16_t> keys = c.keys;
    keys.push_back(key::Enter);
    EXPECT_EQ(Edit(c.initial, c.width, keys), c.expected);
    EXPECT_EQ(FieldExitCode, 6);
    // The comparison is with the text cut to the width. "abcdefghijkl" in 5 cells starts as
    // "abcde" and ends so, which counts as unchanged.
    EXPECT_EQ(FieldChanged, std::string(c.expected) != std::string(c.initial).substr(
                                                           0, static_cast<std::size_t>(c.width)));
    // Every redraw along the way leaves the field showing the working text.
    ASSERT_FALSE(Snapshots.empty());
    // This snapshot was taken when Enter was read. Padding the expected text with spaces to the
    // width catches characters left standing behind a shortened text.
    EXPECT_EQ(FieldCells(Snapshots.back().fieldRow, c.width),
              PadTo(c.expected, static_cast<std::uint8_t>(c.width), ' ').Str());
    EXPECT_EQ(fake::KeysLeft(), 0u);
  }
}

TEST_F(FieldEditorTest, TheFieldIsDrawnActiveThenInactive) {
  fake::FillScreen('.', 0x07);
  const std::string result = Edit("abc", 8, Keys({"x", key::Right, key::Enter}));
  EXPECT_EQ(result, "xbc");
  ASSERT_EQ(Snapshots.size(), 3u);
  EXPECT_EQ(Snapshots[0].fieldRow.substr(9, 10), ".abc     .");
  EXPECT_EQ(Snapshots[0].fieldAttrs, [] {
    Attrs a(80, 0x07);
    for (int c = FieldCol; c < FieldCol + 8; ++c) a[static_cast<std::size_t>(c)] = Active;
    return a;
  }());
  EXPECT_EQ(Snapshots[0].cursorRow, FieldRow);
  EXPECT_EQ(Snapshots[0].cursorCol, FieldCol);
  EXPECT_EQ(Snapshots[0].shape, CursorUnderline);
  EXPECT_EQ(Snapshots[1].cursorCol, FieldCol + 1);
  EXPECT_EQ(Snapshots[2].cursorCol, FieldCol + 2);
  EXPECT_EQ(fake::Screen().Text(FieldRow, 9, 10), ".xbc     .");
  EXPECT_EQ(fake::Screen().Attrs(FieldRow, FieldCol, 8), Attrs(8, Inactive));
  EXPECT_EQ(fake::AttrAt(FieldRow, FieldCol + 8), 0x07);
  EXPECT_EQ(GetCursorShape(), CursorHidden);
}

TEST_F(FieldEditorTest, TheFieldIsRegionRelative) {
  SetRegion(5, 20, 10, 40);
  SnapshotRow = 6;
  CountedString<20> text("abc");
  fake::PushKeyWords(Keys({key::End, key::Enter}));
  EditField(1, 2, 10, text, "", false);
  // The field lands at row 5 + 1 = 6 and column 20 + 2 = 22; End puts the cursor behind three
  // characters, at column 25.
  EXPECT_EQ(fake::Screen().Text(6, 22, 10), "abc       ");
  EXPECT_EQ(Snapshots[1].cursorRow, 6);
  EXPECT_EQ(Snapshots[1].cursorCol, 25);
}

TEST_F(FieldEditorTest, DelAfterTheEndWritesOneSpaceAtTheCursor) {
  // A six-cell field at column 10 ends at column 15, so End leaves the cursor at 16, on the first
  // Q. Del blanks that cell, and the Q at 17 stays.
  fake::PutText(FieldRow, FieldCol + 6, "QQ", 0x07);
  Edit("abcdef", 6, Keys({key::End, key::Del, key::Enter}));
  EXPECT_EQ(fake::Screen().Text(FieldRow, FieldCol + 6, 2), " Q");
}

TEST_F(FieldEditorTest, TheMessageLineIsClearedAtTheEnd) {
  fake::PutText(24, 0, std::string(80, '-'), 0x07);
  ShowMessage("Type a new description", 0);
  Edit("abc", 10, Keys({key::Enter}));
  EXPECT_NE(Snapshots[0].messageLine, std::string(80, '-'));
  EXPECT_EQ(fake::ScreenRowText(24), std::string(80, '-'));
}

// ---- Exit codes ----

TEST_F(FieldEditorTest, ExitCodes) {
  const std::uint16_t CtrlQ = key::Ctrl('Q');
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int exitCode;
  };
  // From the entry code 5, keys that move on give 5 + 1 = 6 and keys that move back give 5 - 1 =
  // 4; the others give fixed codes. No case adds a closing Enter, because each key or Ctrl-Q pair
  // must end the field by itself.
  std::vector<Case> cases = {
      {"Enter", {key::Enter}, 6},
      {"Tab", {key::Tab}, 6},
      {"Ctrl-X", {key::Ctrl('X')}, 6},
      {"Down", {key::Down}, 6},
      {"Ctrl-E", {key::Ctrl('E')}, 4},
      {"Up", {key::Up}, 4},
      {"Shift-Tab", {key::ShiftTab}, 4},
      {"Ctrl-Home", {key::CtrlHome}, 1},
      {"Ctrl-Q E", {CtrlQ, key::Char('E')}, 1},
      {"Ctrl-Q e", {CtrlQ, key::Char('e')}, 1},
      {"Ctrl-Q Ctrl-E", {CtrlQ, key::Ctrl('E')}, 1},
      {"Ctrl-Q R", {CtrlQ, key::Char('r')}, 1},
      {"Ctrl-End", {key::CtrlEnd}, 0},
      {"Ctrl-Q C", {CtrlQ, key::Char('c')}, 0},
      {"Ctrl-Q X", {CtrlQ, key::Char('X')}, 0},
      {"PgUp", {key::PgUp}, 991},
      {"PgDn", {key::PgDn}, 992},
      {"Ctrl-PgUp", {key::CtrlPgUp}, 993},
      {"Ctrl-PgDn", {key::CtrlPgDn}, 994},
      {"Esc", {key::Esc}, 999},
      {"Alt-X", {key::Alt('X')}, 900},
      {"Shift-F1", {key::ShiftF1}, 900},
      {"Ctrl-Break", {key::CtrlBreak}, 900},
  };
  for (int n = 1; n <= 10; ++n) {
    // F1 to F10 give 901 to 910.
    cases.push_back({"F-key", {key::F(n)}, 900 + n});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.exitCode);
    FieldExitCode = 5;
    EXPECT_EQ(Edit("abc", 10, c.keys), "abc");
    EXPECT_EQ(FieldExitCode, c.exitCode);
    EXPECT_EQ(FieldEntryCode, 5);
    EXPECT_FALSE(FieldChanged);
    EXPECT_EQ(fake::KeysLeft(), 0u);
  }
}

TEST_F(FieldEditorTest, ALeftOverCodeAbove900BecomesOne) {
  struct Case {
    std::int16_t before;
    std::uint16_t key;
    std::int16_t entry, after;
  };
  // The limit is strict: 999 and 901 count as 1, so Enter gives 2 and Up gives 0, while 900 is
  // kept and Up gives 899. From 0, Up goes to -1, which is why the type must be signed.
  const Case cases[] = {
      {999, key::Enter, 1, 2},
      {901, key::Up, 1, 0},
      {900, key::Up, 900, 899},
      {0, key::Up, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    FieldExitCode = c.before;
    Edit("abc", 10, {c.key});
    EXPECT_EQ(FieldEntryCode, c.entry);
    EXPECT_EQ(FieldExitCode, c.after);
  }
}

TEST_F(FieldEditorTest, AKeyThatKeepsTheCodeDoesNotEndTheField) {
  // The edit goes on as long as the exit code equals the entry code. Ctrl-Home sets 1, which is
  // already the code, so "x" is still typed; Enter then makes it 2 and ends the field.
  FieldExitCode = 1;
  EXPECT_EQ(Edit("abc", 10, Keys({key::CtrlHome, "x", key::Enter})), "xbc");
  EXPECT_EQ(FieldExitCode, 2);
  FieldExitCode = 0;
  EXPECT_EQ(Edit("abc", 10, Keys({key::CtrlEnd, key::Ctrl('Q'), "c", "y", key::Enter})), "ybc");
  EXPECT_EQ(FieldExitCode, 1);
}

TEST_F(FieldEditorTest, EscKeepsWhatWasTyped) {
  EXPECT_EQ(Edit("abc", 10, Keys({"XY", key::Esc})), "XYc");
  EXPECT_EQ(FieldExitCode, 999);
  EXPECT_TRUE(FieldChanged);
  // The code left by the first edit, 999, becomes 1 on entry, so Esc sets a different code again
  // and can end this field.
  EXPECT_EQ(Edit("abc", 10, Keys({"XY", key::Ctrl('U'), key::Esc})), "abc");
  EXPECT_FALSE(FieldChanged);
  EXPECT_EQ(Edit("abc", 10, Keys({"XY", key::AltU, key::Esc})), "abc");
  EXPECT_FALSE(FieldChanged);
}

TEST_F(FieldEditorTest, ChangedFlags) {
  // The flag comes from comparing texts, not from counting keys: typing "a" over "a" and clearing
  // and retyping "abc" both count as no change.
  EXPECT_EQ(Edit("abc", 10, Keys({"a", key::Enter})), "abc");
  EXPECT_FALSE(FieldChanged);
  EXPECT_FALSE(AnyFieldChanged);
  EXPECT_EQ(Edit("abc", 10, Keys({key::Ctrl('Y'), "abc", key::Enter})), "abc");
  EXPECT_FALSE(FieldChanged);
  EXPECT_EQ(Edit("abc", 10, Keys({"b", key::Enter})), "bbc");
  EXPECT_TRUE(FieldChanged);
  EXPECT_TRUE(AnyFieldChanged);
  EXPECT_EQ(Edit("abc", 10, Keys({key::Enter})), "abc");
  EXPECT_FALSE(FieldChanged);
  EXPECT_TRUE(AnyFieldChanged);  // only start-up clears it
}

// ---- Clear on first key ----

TEST_F(FieldEditorTest, NegativeWidthClearsOnTheFirstCharacter) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    const char* expected;
  };
  // The minus sign only switches on the clearing; the field is still 10 cells wide. Code 0x80 is
  // typed as usual but lies outside the range that clears, so it overwrites just the "a".
  const Case cases[] = {
      {"a letter replaces the text", Keys({"x", key::Enter}), "x"},
      {"a blank replaces the text", Keys({" ", key::Enter}), " "},
      {"Right keeps the text", Keys({key::Right, "x", key::Enter}), "axcdef"},
      {"Del keeps the rest", Keys({key::Del, key::Enter}), "bcdef"},
      {"only the first key clears", Keys({"x", "y", key::Enter}), "xy"},
      {"a character from 127 up does not clear", Keys({key::Char('\x80'), key::Enter}),
       "\x80"
       "bcdef"},
      {"Enter leaves the text", Keys({key::Enter}), "abcdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Snapshots.clear();
    EXPECT_EQ(Edit("abcdef", -10, c.keys), c.expected);
    EXPECT_EQ(FieldCells(Snapshots.back().fieldRow, 10), PadTo(c.expected, 10, ' ').Str());
  }
}

// ---- Filling up ----

TEST_F(FieldEditorTest, TypingTheLastFreeCharacterAdvances) {
  // The third character fills the last cell, so the field ends with a click and with the same code
  // as Enter.
  EXPECT_EQ(Edit("", 3, Keys({"abc", "z"})), "abc");
  EXPECT_EQ(FieldExitCode, 6);
  EXPECT_EQ(ClickBeeps(), 1);
  EXPECT_EQ(ErrorBeeps(), 0);
  EXPECT_EQ(fake::Tones().back().frequency, 2250);
  EXPECT_EQ(fake::KeysLeft(), 1u);  // "z" was never read
}

TEST_F(FieldEditorTest, WithoutAutoAdvanceAFullFieldRefuses) {
  AutoAdvance = false;
  EXPECT_EQ(Edit("", 3, Keys({"abcd", key::Enter})), "abc");
  EXPECT_EQ(FieldExitCode, 6);
  EXPECT_EQ(ErrorBeeps(), 1);
  EXPECT_EQ(ClickBeeps(), 0);
}

TEST_F(FieldEditorTest, TypingAfterTheLastCellIsRefusedAndAdvances) {
  // The cursor stands behind the last cell, so "x" is refused with the error sound, yet
  // AutoAdvance still ends the field: both sounds are heard once.
  EXPECT_EQ(Edit("abc", 3, Keys({key::End, "x"})), "abc");
  EXPECT_EQ(FieldExitCode, 6);
  EXPECT_EQ(ErrorBeeps(), 1);
  EXPECT_EQ(ClickBeeps(), 1);
}

// A 29-character description edited in a 30-cell field: the text never
// grows past its variable, and the byte after it stays untouched.
struct Guarded {
  // Smaller than the ten-cell field used with it, so here the variable sets the limit, not the
  // width.
  CountedString<5> text;
  char guard = '#';
};

TEST_F(FieldEditorTest, TheTextIsHeldToTheCallersCapacity) {
  struct Case {
    const char* name;
    bool autoAdvance;
    std::vector<std::uint16_t> keys;
    const char* expected;
    int exitCode;
  };
  // "abc" has room for "d" and "e" only. With AutoAdvance the edit ends at "e" and leaves "f" and
  // "g" unread; without it both are refused. Inserting "X" and "Y" into "abcde" gives "Xabcd",
  // then "XYabc".
  const Case cases[] = {
      {"fills up at the capacity", true, Keys({key::End, "defg"}), "abcde", 6},
      {"refuses past the capacity", false, Keys({key::End, "defg", key::Enter}), "abcde", 6},
      {"insert drops the last", false,
       Keys({key::End, "de", key::Home, key::Ins, "XY", key::Enter}), "XYabc", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutoAdvance = c.autoAdvance;
    FieldExitCode = 5;
    Guarded g;
    g.text = "abc";
    fake::PushKeyWords(c.keys);
    EditField(FieldRow, FieldCol, 10, g.text, "", false);
    EXPECT_EQ(g.text.Str(), c.expected);
    EXPECT_EQ(FieldExitCode, c.exitCode);
    EXPECT_EQ(g.guard, '#');
    EXPECT_EQ(fake::KeysLeft(), c.autoAdvance ? 2u : 0u);
    // Removes the unread "f" and "g", which the next case would otherwise receive as its first
    // keys.
    fake::ClearKeys();
    // The field keeps its full width on the screen.
    EXPECT_EQ(fake::Screen().Text(FieldRow, FieldCol, 10), PadTo(c.expected, 10, ' ').Str());
  }
}

// The two fields the program edits, at their real sizes: a description of
// at most 29 characters in a 30-cell field, a set name of at most 20 in a
// 20-cell field. One character short of the limit, at it, and past it.
TEST_F(FieldEditorTest, DescriptionsAndSetNamesAtTheirLimits) {
  struct Case {
    int typed;
    std::size_t kept;
    int errorBeeps;
  };
  for (const bool isName : {false, true}) {
    // The description field has one cell more than its text may hold, so its 30th character is
    // refused while a cell is still free; for set names width and capacity are both 20.
    const int width = isName ? 20 : 30;
    const std::size_t capacity = isName ? 20 : 29;
    for (const Case c : {Case{static_cast<int>(capacity) - 1, capacity - 1, 0},
                         Case{static_cast<int>(capacity), capacity, 0},
                         Case{static_cast<int>(capacity) + 1, capacity, 1}}) {
      SCOPED_TRACE(std::string(isName ? "set name, " : "description, ") + "typed " +
                   std::to_string(c.typed));
      // The beep count below covers the whole record, so the tones of the previous round must go.
      fake::ClearRecords();
      AutoAdvance = false;
      FieldExitCode = 5;
      OptionEntry options[2] = {};
      OptionSet sets[2] = {};
      options[1].flag = 0x5A;  // the neighbours' first bytes
      sets[1].name = "next";
      std::string typed;
      for (int i = 0; i < c.typed; ++i) typed += static_cast<char>('a' + i % 26);
      fake::PushKeyWords(Keys({typed.c_str(), key::Enter}));
      std::string kept;
      if (isName) {
        EditField(4, 6, width, sets[0].name, "", false);
        kept = sets[0].name.Str();
      } else {
        EditField(FieldRow, FieldCol, width, options[0].description, "", false);
        kept = options[0].description.Str();
      }
      EXPECT_EQ(kept, typed.substr(0, c.kept));
      EXPECT_EQ(ErrorBeeps(), c.errorBeeps);
      EXPECT_EQ(FieldExitCode, 6);
      EXPECT_EQ(options[1].flag, 0x5A);
      EXPECT_EQ(sets[1].name.Str(), "next");
      EXPECT_EQ(fake::KeysLeft(), 0u);
    }
  }
}

// ---- Templates ----

TEST_F(FieldEditorTest, AllowedTemplates) {
  struct Case {
    const char* allowed;
    bool upcase;
    const char* typed;
    const char* expected;
    int refused;
  };
  // An underscore between two characters admits the range from one to the other, and in "A_C_E"
  // the C ends one range and starts the next. With upcase the letter is raised before the test, so
  // "b" passes "A_Z" as "B". "9_0" admits just its two ends, which refuses the 5. The last number
  // counts refusals, one error sound each.
  const Case cases[] = {
      {"0_9", false, "a1b2", "12", 2},        {"__", false, "a_b_", "__", 2},
      {"", false, " ~\xc8!", " ~\xc8!", 0},   {"A_Z", true, "bZ9", "BZ", 1},
      {"A_Z", false, "bZ", "Z", 1},           {"abc", false, "cabd", "cab", 1},
      {"_a", false, "_ab", "_a", 1},   // a leading "_" stands for itself
      {"a_", false, "a_b", "a_", 1},   // so does a trailing one
      {"9_0", false, "905", "90", 1},  // a range the wrong way round adds nothing between
      {"a_b", false, "abc", "ab", 1},  // nothing lies between neighbours
      {"A_C_E", false, "ABCDEF", "ABCDE", 1}, {"0_9.", false, "1.5x", "1.5", 1},
      {"a__b", false, "a_bc", "a_b", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "'" << c.allowed << "' " << c.upcase << " '" << c.typed << "'");
    fake::ClearRecords();
    AutoAdvance = false;
    EXPECT_EQ(Edit("", 10, Keys({c.typed, key::Enter}), c.allowed, c.upcase), c.expected);
    EXPECT_EQ(ErrorBeeps(), c.refused);
  }
}

TEST_F(FieldEditorTest, UpcaseWithoutTemplate) {
  EXPECT_EQ(Edit("", 10, Keys({"ab1", key::Enter}), "", true), "AB1");
}

// ---- The insert indicator ----

TEST_F(FieldEditorTest, TheInsertIndicatorCoversTheTopRightAndComesBack) {
  SetPaletteEntry(6, 0x3E07);
  // The two "!" stand in columns 72 and 79, just outside the six indicator cells, and show that
  // nothing beside them is touched.
  fake::PutText(0, 72, "!abcdef!", 0x1E);
  // The region does not reach the top right corner, so the indicator can appear there only if it
  // is placed by screen position.
  SetRegion(5, 5, 10, 40);
  SnapshotRow = 6;
  CountedString<30> text("abc");
  // Snapshots 0 to 5 belong to Ins, X, Ins, Y, Ctrl-V and Enter. X is inserted to give "Xabc",
  // then Y overwrites the "a".
  fake::PushKeyWords(Keys({key::Ins, "X", key::Ins, "Y", key::Ctrl('V'), key::Enter}));
  EditField(1, 2, 10, text, "", false);
  EXPECT_EQ(text.Str(), "XYbc");
  ASSERT_EQ(Snapshots.size(), 6u);
  // At "X": insert is on.
  EXPECT_EQ(Snapshots[1].indicator, "INSERT");
  EXPECT_EQ(Snapshots[1].indicatorAttrs, Attrs(6, 0x3E));
  EXPECT_EQ(Snapshots[1].shape, CursorHalfBlock);
  EXPECT_EQ(Snapshots[1].cursorRow, 6);
  EXPECT_EQ(Snapshots[1].cursorCol, 7);
  // At "Y": off again, the cells are back.
  EXPECT_EQ(Snapshots[3].indicator, "abcdef");
  EXPECT_EQ(Snapshots[3].indicatorAttrs, Attrs(6, 0x1E));
  EXPECT_EQ(Snapshots[3].shape, CursorUnderline);
  EXPECT_EQ(Snapshots[3].cursorCol, 8);
  // At Enter: on; the editor switches it off before it returns.
  EXPECT_EQ(Snapshots[5].indicator, "INSERT");
  EXPECT_EQ(fake::Screen().Text(0, 72, 8), "!abcdef!");
  EXPECT_EQ(fake::Screen().Attrs(0, 72, 8), Attrs(8, 0x1E));
  EXPECT_EQ(GetCursorShape(), CursorHidden);
  // The region and colour are the caller's again.
  EXPECT_EQ(OutputRegion.top, 5);
  EXPECT_EQ(OutputRegion.left, 5);
  EXPECT_EQ(OutputRegion.width, 40);
  EXPECT_EQ(CurrentAttr, Inactive);
}

// ---- The abort question ----

TEST_F(FieldEditorTest, AnyKeyButYRemovesTheAbortQuestion) {
  fake::PutText(24, 0, std::string(80, '-'), 0x07);
  // "y" was typed before the question and does not count as its answer.
  fake::PushKeyWords(Keys({"X", key::Ctrl('Q'), "q", "y"}));
  // These arrive after the waiting keys are used up or flushed, so "n" is the answer, and "Z" and
  // Enter go to the field.
  fake::PushLaterKey(key::Char('n'));
  fake::PushLaterKey(key::Char('Z'));
  fake::PushLaterKey(key::Enter);
  EXPECT_EQ(Edit("abc", 10, {}), "XZc");
  EXPECT_EQ(FieldExitCode, 6);
  ASSERT_EQ(Snapshots.size(), 6u);  // X, Ctrl-Q, q, n, Z, Enter: y was flushed
  const Snapshot& asking = Snapshots[3];
  EXPECT_EQ(asking.key & 0xFF, 'n');
  EXPECT_EQ(asking.messageLine, std::string(34, '-') + " Abort? Y/N " + std::string(34, '-'));
  EXPECT_EQ(Tones(2000), 3);  // the triple beep
  // Answered: the line is back and the cursor stands where it was.
  EXPECT_EQ(Snapshots[4].messageLine, std::string(80, '-'));
  EXPECT_EQ(Snapshots[4].cursorRow, FieldRow);
  EXPECT_EQ(Snapshots[4].cursorCol, FieldCol + 1);
  EXPECT_EQ(Snapshots[4].shape, CursorUnderline);
}

void ReportAtExit() {
  // The report goes to stderr because a death test can match that stream of the child process but
  // not its variables.
  std::fprintf(stderr, "exit code %u, cursor shape %u at row %d\n",
               static_cast<unsigned>(platform::ExitCode), static_cast<unsigned>(GetCursorShape()),
               fake::CursorRow());
}

class FieldEditorDeathTest : public testing::Test {
 protected:
  // There is no SetUp, as each child process prepares the fake for itself inside the tested
  // statement.
  void TearDown() override { fake::Restore(); }
};

TEST_F(FieldEditorDeathTest, YesEndsTheProgramWithCode300) {
  for (const char* answer : {"Y", "y"}) {
    SCOPED_TRACE(answer);
    // On POSIX systems the exit status keeps the low 8 bits, 300 - 256 = 44, so the full 300 is
    // checked through the text printed by ReportAtExit. If EditField returned, the child would not
    // exit by itself and the test would fail.
    EXPECT_EXIT(
        {
          fake::Reset();
          platform::ExitProc = ReportAtExit;  // registered first, so it runs last
          InitScreen();
          ClearOnExit = false;
          CountedString<30> text("abc");
          fake::PushKeyWords(Keys({"X", key::Ctrl('Q'), "q"}));
          fake::PushLaterKeys(answer);
          EditField(FieldRow, FieldCol, 10, text, "", false);
          std::fprintf(stderr, "EditField returned\n");
        },
        testing::ExitedWithCode(44), "exit code 300, cursor shape 1 at row 23");
  }
}

}  // namespace
}  // namespace quentaro
