// The rows a terminal shows of the PC screen: the rule on cell buffers made
// by hand, and on the screens the real windows and the help viewer draw on
// the screen double.
#include "platform/host/terminal/row_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "core/editor.h"
#include "core/option_store.h"
#include "help/help_source.h"
#include "help/help_viewer.h"
#include "platform/program.h"
#include "screen/writer.h"
#include "support/editor_support.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "support/shipped_files.h"
#include "support/temp_drive.h"
#include "windows/message_box.h"
#include "windows/overlay.h"

namespace quentaro::platform {
namespace {

constexpr int BytesPerRow = PcScreenColumns * 2;

// A screen of 25 rows of spaces in 0x07, with texts put on it.
struct Cells {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(PcScreenRows * BytesPerRow);

  Cells() {
    for (int cell = 0; cell < PcScreenRows * PcScreenColumns; ++cell) {
      bytes[cell * 2] = ' ';
      bytes[cell * 2 + 1] = 0x07;
    }
  }
  Cells& Put(int row, int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      bytes[row * BytesPerRow + (column + static_cast<int>(i)) * 2] =
          static_cast<std::uint8_t>(text[i]);
    }
    return *this;
  }
  const std::uint8_t* Row(int row) const { return bytes.data() + row * BytesPerRow; }
};

// A frame's top and bottom edges: corners and the line between.
std::string Edge(char left, char line, char right, int width) {
  return left + std::string(static_cast<std::size_t>(width - 2), line) + right;
}

TEST(RowViewTest, ARowCarriesTextWhenOneCellIsNeitherBlankNorDrawing) {
  struct Case {
    const char* what;
    int column;
    std::string text;
    bool carries;
  };
  const Case cases[] = {
      {"spaces", 0, "", false},
      {"blank cells", 0, std::string(80, '\0'), false},
      {"non-breaking blanks", 10, std::string(5, '\xFF'), false},
      {"the editor's top edge", 0, Edge('\xD5', '\xCD', '\xB8', 80), false},
      {"a separator", 0, Edge('\xC3', '\xC4', '\xB4', 80), false},
      {"a box's single edge", 23, Edge('\xDA', '\xC4', '\xBF', 33), false},
      {"shades and blocks", 40, "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF", false},
      {"a title in an edge", 0, "\xD5\xCD\x10 H e l p \x11\xCD\xB8", true},
      {"one letter in the last column", 79, "x", true},
      {"an arrow alone", 40, "\x10", true},
      {"a digit", 0, "0", true},
  };
  for (const Case& c : cases) {
    Cells cells;
    cells.Put(3, c.column, c.text);
    EXPECT_EQ(RowCarriesText(cells.Row(3)), c.carries) << c.what;
  }
}

// The PC rows a view shows, as "0-2 4 6-24".
std::string ShownRows(const RowView& view) {
  std::string text;
  for (int i = 0; i < view.rows; ++i) {
    const int row = view.pcRows[i];
    const bool afterPrevious = i > 0 && view.pcRows[i - 1] == row - 1;
    const bool beforeNext = i + 1 < view.rows && view.pcRows[i + 1] == row + 1;
    if (afterPrevious && beforeNext) continue;
    text += (text.empty() ? "" : afterPrevious ? "-" : " ") + std::to_string(row);
  }
  return text;
}

// The rows ChooseRowsLeftOut leaves out, as "0 2 3".
std::string LeftOut(const std::uint8_t* cells, int count, CursorPlace cursor) {
  bool leftOut[PcScreenRows];
  ChooseRowsLeftOut(cells, count, cursor, leftOut);
  std::string text;
  for (int row = 0; row < PcScreenRows; ++row) {
    if (leftOut[row]) text += (text.empty() ? "" : " ") + std::to_string(row);
  }
  return text;
}

TEST(RowViewTest, TheTerminalSizeDecidesBetweenTheWholeScreenTheViewAndTheNote) {
  struct Case {
    int rows, columns;
    const char* shown;  // the PC rows
    int columnsShown;
    std::vector<std::string> note;
  };
  const std::string wide = " Please make this window at least 80 columns wide and 22 rows high. ";
  // The editor's frame alone: no row holds text; row 0 and then the rows
  // below it are left out.
  Cells editor;
  editor.Put(0, 0, Edge('\xD5', '\xCD', '\xB8', 80)).Put(24, 0, Edge('\xD4', '\xCD', '\xBE', 80));
  const Case cases[] = {
      {25, 80, "0-24", 80, {}},
      {30, 100, "0-24", 80, {}},
      {24, 80, "1-24", 80, {}},
      {24, 132, "1-24", 80, {}},
      {23, 80, "2-24", 80, {}},
      {22, 80, "3-24", 80, {}},
      {21, 80, "0-19", 80, {wide}},
      {24, 79, "0-22", 79, {wide}},
      {25, 79, "0-23", 79, {wide}},
      {20,
       60,
       "0-17",
       60,
       {"Please make this window at least 80 columns wide and 22 rows", "high."}},
      {10,
       20,
       "0-5",
       20,
       {"Please make this", "window at least 80", "columns wide and 22", "rows high."}},
      {24,
       6,
       "0-11",
       6,
       {"Please", "make", "this", "window", "at", "least", "80", "column", "s wide", "and 22",
        "rows", "high."}},
      {1, 80, "", 80, {wide}},
      {0, 0, "", 0, {}},
  };
  for (const Case& c : cases) {
    const RowView view = ChooseRowView(editor.bytes.data(), c.rows, c.columns);
    const std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    EXPECT_EQ(ShownRows(view), c.shown) << size;
    EXPECT_EQ(view.columns, c.columnsShown) << size;
    EXPECT_EQ(view.note, c.note) << size;
    EXPECT_EQ(view.rows + static_cast<int>(view.note.size()), std::min(c.rows, 25)) << size;
    for (const std::string& line : view.note) EXPECT_LE(static_cast<int>(line.size()), c.columns);
  }
}

TEST(RowViewTest, RowsWithoutTextAreLeftOutFromTheEndAwayFromRowZerosText) {
  const std::string editorTop = Edge('\xD5', '\xCD', '\xB8', 80);
  const std::string editorBottom = Edge('\xD4', '\xCD', '\xBE', 80);
  const std::string separator = Edge('\xC3', '\xC4', '\xB4', 80);
  const std::string message = " Option C is now ON  ";
  const std::string helpTop = Edge('\xD5', '\xCD', '\xB8', 44);
  const std::string helpBottom = Edge('\xD4', '\xCD', '\xBE', 44);
  const std::string helpSide = "\xB3" + std::string(42, ' ') + "\xB3";
  // The editor's rows: frame, key bar, separator, a blank row, headings,
  // a blank row, 13 rows of options, two blank rows, separator, date.
  Cells editor;
  editor.Put(0, 0, editorTop).Put(24, 0, editorBottom).Put(1, 3, "F1 Help").Put(2, 0, separator);
  editor.Put(4, 28, "Heading").Put(5, 3, "Second heading");
  for (int row = 7; row <= 19; ++row) editor.Put(row, 3, "A: option");
  editor.Put(22, 0, separator).Put(23, 28, "Sunday");
  // Help windows on rows 0..19, right and left, their titles on row 0.
  Cells topRight = editor;
  topRight.Put(0, 36, helpTop)
      .Put(0, 52, " H e l p ")
      .Put(19, 36, helpBottom)
      .Put(19, 40, " keys ");
  for (int row = 1; row <= 18; ++row) topRight.Put(row, 36, helpSide);
  Cells topLeft = editor;
  topLeft.Put(0, 0, helpTop).Put(0, 16, " H e l p ").Put(19, 0, helpBottom).Put(19, 4, " keys ");
  for (int row = 1; row <= 18; ++row) topLeft.Put(row, 0, helpSide);
  // Windows of rows 0..24: the same on the right, over the editor's frame,
  // and alone on a blank screen.
  Cells spanning = editor;
  spanning.Put(0, 36, helpTop)
      .Put(0, 52, " H e l p ")
      .Put(24, 36, helpBottom)
      .Put(24, 40, " keys ");
  Cells alone;
  alone.Put(0, 0, helpTop).Put(0, 16, " Title ").Put(24, 0, helpBottom).Put(24, 4, " keys ");
  Cells crowded = topRight;  // text on every row but 2, 21 and 22
  for (int row : {3, 6, 20}) crowded.Put(row, 40, "text");
  crowded.Put(24, 29, message);
  // The option menu's entries on the rows without text, a help window
  // below on the right, its hidden cursor parked in its middle.
  Cells menuAndHelp = editor;
  for (int row : {2, 3, 6, 20, 21, 22, 24}) menuAndHelp.Put(row, 40, "text");
  struct Case {
    const char* what;
    Cells cells;
    CursorPlace cursor;
    const char* leftOut[3];  // of 1, 2 and 3 rows
  };
  const CursorPlace none;
  const Case cases[] = {
      {"a blank screen", Cells{}, none, {"0", "0 1", "0 1 2"}},
      {"the editor", editor, none, {"0", "0 2", "0 2 3"}},
      {"the editor with the cursor on row 3", editor, {3, true}, {"0", "0 2", "0 2 6"}},
      {"the editor with the hidden cursor on row 3", editor, {3, false}, {"0", "0 2", "0 2 3"}},
      {"the editor with a message",
       Cells(editor).Put(24, 29, message),
       none,
       {"0", "0 2", "0 2 3"}},
      {"a help window at the top right", topRight, {10, false}, {"24", "22 24", "21 22 24"}},
      {"a help window at the top left", topLeft, {10, false}, {"24", "22 24", "21 22 24"}},
      {"a help window at the top over a message",
       Cells(topRight).Put(24, 29, message),
       {10, false},
       {"22", "21 22", "20 21 22"}},
      {"a help window over every row", spanning, {12, false}, {"2", "2 3", "2 3 6"}},
      {"a titled window over every row of a blank screen", alone, none, {"1", "1 2", "1 2 3"}},
      {"too few rows without text", crowded, {10, false}, {"22", "21 22", "2 21 22"}},
      {"fewer still: then rows with text far from the cursor",
       Cells(crowded).Put(2, 40, "text"),
       {10, false},
       {"22", "21 22", "21 22 24"}},
      {"the same with the cursor in a window below",
       Cells(crowded).Put(2, 40, "text"),
       {14, false},
       {"22", "21 22", "0 21 22"}},
      {"help over the option menu", menuAndHelp, {14, false}, {"0", "0 1", "0 1 2"}},
      {"help over the option menu, the cursor high",
       menuAndHelp,
       {3, false},
       {"0", "0 24", "0 23 24"}},
  };
  for (const Case& c : cases) {
    for (int count = 1; count <= 3; ++count) {
      EXPECT_EQ(LeftOut(c.cells.bytes.data(), count, c.cursor), c.leftOut[count - 1])
          << c.what << ", " << count << " rows left out";
    }
  }
}

}  // namespace
}  // namespace quentaro::platform

namespace quentaro {
namespace {

using fake::ScreenImage;

const std::uint8_t* CellsOf(const ScreenImage& screen) {
  return reinterpret_cast<const std::uint8_t*>(screen.bytes.data());
}

// The rule on the screens the program draws: the editor's full-screen frame
// with the help window at each of its places and sizes, and a box. Every
// row the view leaves out holds no text of the window on top.
class RowViewScreenTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    drives_ = testing_support::MapTempDrives("C");
    InitWindows();
    InitHelp();
    SetHelpFile("QUENTARO");
    // The editor's frame, as it opens it, with a message in its bottom edge.
    OpenWindow(0, 0, 25, 80, "", 0x1F07, 0x1F07);
    fake::PutText(24, 29, " Option C is now ON  ", 0x1F);
    fake::RecordEveryKey();
  }
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    platform::CloseRecordFile(HelpFile);
    HelpOpened = false;
    platform::ExitProc = nullptr;
    testing_support::RemoveTempDrives(drives_);
    FakePlatformTest::TearDown();
  }
  // The screen while the help window of a one-topic file waits for its key.
  fake::KeyMoment HelpMoment(int rows, int position) {
    platform::CloseRecordFile(HelpFile);
    HelpOpened = false;
    const HelpCompileResult result = CompileHelpSource(
        "@topic 1 rows=" + std::to_string(rows) + " position=" + std::to_string(position) +
        "\n{Heading}\n" + (rows > 1 ? "line\n" : ""));
    EXPECT_TRUE(result.ok) << result.error;
    testing_support::WriteHostFile(drives_.Path('C', "QUENTARO.DAT"), result.file);
    fake::RecordEveryKey();
    fake::PushLaterKey(fake::key::Esc);
    ShowHelp(1);
    EXPECT_EQ(fake::KeyMoments().size(), 1u);
    if (fake::KeyMoments().empty()) return {fake::TakeScreen(), 0, 0, -1, 0, false};
    return fake::KeyMoments().back();
  }

  testing_support::TempDrives drives_;
};

platform::CursorPlace CursorOf(const fake::KeyMoment& moment) {
  return {moment.cursorRow, moment.cursorShown};
}

// Whether the rows a view of 25 - count rows leaves out of a screen hold no
// text; what is wrong otherwise.
std::string TextLeftOut(const ScreenImage& screen, platform::CursorPlace cursor, int count,
                        bool leftOut[platform::PcScreenRows]) {
  platform::ChooseRowsLeftOut(CellsOf(screen), count, cursor, leftOut);
  std::string wrong;
  for (int row = 0; row < platform::PcScreenRows; ++row) {
    if (leftOut[row] && platform::RowCarriesText(CellsOf(screen) + row * 160)) {
      wrong += " row " + std::to_string(row);
    }
  }
  return wrong.empty() ? "" : "text left out on" + wrong + "\n" + screen.Dump();
}

TEST_F(RowViewScreenTest, EveryHelpWindowKeepsItsTextsInTheView) {
  struct Case {
    int rows, position;
  };
  // Positions 1 and 2 are at the top (rows 0..R+3), 3 and 4 at the bottom
  // (rows 21-R..24); 21 rows per page fill all 25 rows.
  const Case cases[] = {
      {16, 1}, {16, 2}, {16, 3}, {16, 4}, {20, 1}, {20, 4}, {21, 1},
      {21, 2}, {21, 3}, {21, 4}, {1, 1},  {1, 3},  {17, 3}, {17, 2},
  };
  for (const Case& c : cases) {
    const fake::KeyMoment moment = HelpMoment(c.rows, c.position);
    const ScreenImage& screen = moment.screen;
    const int top = c.position <= 2 ? 0 : 21 - c.rows;
    const int left = c.position == 1 || c.position == 3 ? 0 : 36;
    const int pageLine = top + c.rows + 3;
    const std::string what =
        std::to_string(c.rows) + " rows at position " + std::to_string(c.position);
    ASSERT_EQ(screen.Text(top + 2, left + 2, 7), "Heading") << what << "\n" << screen.Dump();
    ASSERT_EQ(screen.Text(pageLine, left + 4, 12), "\x10 First Page") << what;
    for (int count = 1; count <= 3; ++count) {
      bool leftOut[platform::PcScreenRows];
      EXPECT_EQ(TextLeftOut(screen, CursorOf(moment), count, leftOut), "")
          << what << ", " << count << " left out";
      // The window's heading (its row 2) and its page line are in the view.
      EXPECT_FALSE(leftOut[top + 2]) << what << ", " << count << " left out";
      EXPECT_FALSE(leftOut[pageLine]) << what << ", " << count << " left out";
    }
  }
}

TEST_F(RowViewScreenTest, BoxesLeaveOutRowZeroAndRowsWithoutText) {
  // Message boxes are centred: one of ten lines is 23 rows high, rows 1..23,
  // and leaves the editor's top edge alone.
  for (const char* text :
       {"Okay to RESET?|Yes No", "one|two|three|four|five|six|seven|eight|nine|ten"}) {
    MessageBox(text, "", 0x4F4F, 0x4F4F);
    const ScreenImage screen = fake::TakeScreen();
    for (int count = 1; count <= 3; ++count) {
      bool leftOut[platform::PcScreenRows];
      const platform::CursorPlace cursor{platform::CursorState.row, false};
      EXPECT_EQ(TextLeftOut(screen, cursor, count, leftOut), "")
          << text << ", " << count << " left out";
      EXPECT_TRUE(leftOut[0]) << text;
    }
    CloseWindow();
  }
}

// The program's own screens with the shipped help: the editor, its
// messages, a description being typed, the option menu, and help opened
// from each in every quarter of the screen, paged through, with its related
// topic over it. Wherever a view of 22 to 24 rows leaves out a row, it holds
// no text; and the view stays where it is while a message changes, a key is
// typed into a field or a help window turns its pages.
class RowViewOfTheEditorTest : public OptionEditorTest {
 protected:
  void SetUp() override {
    OptionEditorTest::SetUp();
    drives_ = testing_support::MapTempDrives("C");
    const HelpCompileResult result = CompileHelpSource(testing_support::ShippedHelpSource());
    ASSERT_TRUE(result.ok) << result.error;
    testing_support::WriteHostFile(drives_.Path('C', "QUENTARO.DAT"), result.file);
    InitHelp();
    SetHelpFile("QUENTARO");
    for (char letter : {'A', 'B', 'C', 'K', 'P', 'W'}) OptionOf(letter).description = "something";
  }
  void TearDown() override {
    platform::CloseRecordFile(HelpFile);
    HelpOpened = false;
    testing_support::RemoveTempDrives(drives_);
    OptionEditorTest::TearDown();
  }
  testing_support::TempDrives drives_;
};

// How many help windows a screen shows.
int HelpWindows(const ScreenImage& screen) {
  const std::string dump = screen.Dump();
  int windows = 0;
  for (std::size_t at = dump.find("H e l p"); at != std::string::npos;
       at = dump.find("H e l p", at + 1)) {
    ++windows;
  }
  return windows;
}

// The rows left out that hold text within the help window on top, which
// parks its hidden cursor on its row 10 (of 20) and column 22 (of 44).
std::string TopHelpTextLeftOut(const fake::KeyMoment& moment, const bool leftOut[]) {
  const int top = moment.cursorRow - 10;
  const int left = moment.cursorColumn - 22;
  std::string wrong;
  for (int row = std::max(top, 0); row < std::min(top + 20, 25); ++row) {
    if (!leftOut[row]) continue;
    for (int column = std::max(left, 0); column < std::min(left + 44, 80); ++column) {
      const auto ch = static_cast<std::uint8_t>(moment.screen.Ch(row, column));
      if (ch != 0 && ch != ' ' && ch != 0xFF && (ch < 0xB0 || ch > 0xDF)) {
        wrong += " row " + std::to_string(row);
        break;
      }
    }
  }
  return wrong;
}

TEST_F(RowViewOfTheEditorTest, EveryScreenKeepsItsTextsAndTheViewStaysStill) {
  using namespace fake::key;
  // The keys typed; of those the program reads (F1 outside help is taken by
  // its hot key before the key is recorded), whether the screen after it
  // differs only inside its windows: a new message, a key typed into a
  // field, a help page turned.
  std::vector<std::uint16_t> keys;
  std::vector<bool> inside;
  const auto type = [&](std::uint16_t key, bool within = false) {
    keys.push_back(key);
    inside.push_back(within);
  };
  const auto openHelp = [&] {
    keys.push_back(F1);
    inside.back() = false;
  };
  for (char ch : std::string("cec")) type(Char(ch), true);
  // Help, paged to its end and back, its related topic over it, paged too.
  const auto help = [&] {
    openHelp();
    for (int i = 0; i < 6; ++i) type(PgDn, true);
    for (int i = 0; i < 2; ++i) type(PgUp, true);
    type(F1);
    for (int i = 0; i < 6; ++i) type(PgDn, true);
    type(Esc);
    type(Esc);
  };
  help();
  // Descriptions in each quarter: D high left, N high right, K low left,
  // Z low right, so that help opens in the quarter away from each.
  for (const std::uint16_t ctrl : {0x2004, 0x310E, 0x250B, 0x2C1A}) {
    type(ctrl);
    for (char ch : std::string("ab")) type(Char(ch), true);
    type(Backspace, true);
    help();
    type(Enter);
  }
  type(F(2));
  help();
  type(Esc);
  type(F(3));
  fake::RecordEveryKey();
  for (const std::uint16_t key : keys) fake::PushLaterKey(key);
  RunEditor();
  ASSERT_EQ(fake::KeysLeft(), 0u);
  const std::vector<fake::KeyMoment>& moments = fake::KeyMoments();
  ASSERT_EQ(moments.size(), inside.size());
  int crowded = 0;
  for (int count = 1; count <= 3; ++count) {
    for (std::size_t i = 0; i < moments.size(); ++i) {
      const ScreenImage& screen = moments[i].screen;
      bool leftOut[platform::PcScreenRows];
      const std::string wrong = TextLeftOut(screen, CursorOf(moments[i]), count, leftOut);
      const bool free = wrong.empty();
      if (!free && HelpWindows(screen) > 0) {
        // A help window over the option menu or over another help window
        // may leave too few rows free of text: then none of its own rows
        // with text is left out.
        ++crowded;
        EXPECT_EQ(TopHelpTextLeftOut(moments[i], leftOut), "")
            << count << " rows left out, before key " << i << "\n"
            << screen.Dump();
      } else {
        EXPECT_EQ(wrong, "") << count << " rows left out, before key " << i;
      }
      if (!inside[i] || !free || HelpWindows(screen) > 1 || i + 1 == moments.size()) continue;
      bool next[platform::PcScreenRows];
      if (!TextLeftOut(moments[i + 1].screen, CursorOf(moments[i + 1]), count, next).empty()) {
        continue;  // the next page is one of those crowded ones
      }
      EXPECT_TRUE(std::equal(leftOut, leftOut + platform::PcScreenRows, next))
          << count << " rows left out: the view moved with key " << i << "\n"
          << screen.Dump() << moments[i + 1].screen.Dump();
    }
  }
  // The shipped help at 22 and 23 rows: help over the option menu, and
  // each topic's related one over it.
  EXPECT_GT(crowded, 0);
  std::cout << "screens with too few rows free of text: " << crowded << "\n";
}

}  // namespace
}  // namespace quentaro
