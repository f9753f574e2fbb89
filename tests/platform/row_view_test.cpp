// The rows a terminal shows of the PC screen: the rule on cell buffers made
// by hand, and on the screens the real windows and the help viewer draw on
// the screen double.
#include "platform/host/terminal/row_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "help/help_source.h"
#include "help/help_viewer.h"
#include "platform/program.h"
#include "screen/writer.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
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

TEST(RowViewTest, TheTerminalSizeDecidesBetweenTheWholeScreenTheViewAndTheNote) {
  struct Case {
    int rows, columns;
    RowView view;
  };
  // The editor's frame alone: row 0 holds no text.
  Cells editor;
  editor.Put(0, 0, Edge('\xD5', '\xCD', '\xB8', 80)).Put(24, 0, Edge('\xD4', '\xCD', '\xBE', 80));
  const Case cases[] = {
      {25, 80, {0, 25, 80, false}},  {30, 100, {0, 25, 80, false}}, {24, 80, {1, 24, 80, false}},
      {24, 132, {1, 24, 80, false}}, {24, 79, {0, 23, 79, true}},   {23, 80, {0, 22, 80, true}},
      {25, 79, {0, 24, 79, true}},   {1, 80, {0, 0, 80, true}},     {0, 0, {0, 0, 0, false}},
  };
  for (const Case& c : cases) {
    const RowView view = ChooseRowView(editor.bytes.data(), c.rows, c.columns);
    const std::string size = std::to_string(c.columns) + " x " + std::to_string(c.rows);
    EXPECT_EQ(view.firstRow, c.view.firstRow) << size;
    EXPECT_EQ(view.rows, c.view.rows) << size;
    EXPECT_EQ(view.columns, c.view.columns) << size;
    EXPECT_EQ(view.note, c.view.note) << size;
  }
}

TEST(RowViewTest, TheViewLeavesOutRowZeroUnlessItHoldsTheOnlyText) {
  const std::string editorTop = Edge('\xD5', '\xCD', '\xB8', 80);
  const std::string editorBottom = Edge('\xD4', '\xCD', '\xBE', 80);
  const std::string message = " Option C is now ON  ";
  struct Case {
    const char* what;
    Cells cells;
    int firstRow;
  };
  const Case cases[] = {
      {"a blank screen", Cells{}, 1},
      {"the editor's frame", Cells{}.Put(0, 0, editorTop).Put(24, 0, editorBottom), 1},
      {"a message in the bottom edge",
       Cells{}.Put(0, 0, editorTop).Put(24, 0, editorBottom).Put(24, 29, message), 1},
      {"a title in the top edge", Cells{}.Put(0, 0, editorTop).Put(0, 30, " Title "), 0},
      {"a title over a message (the title is the newer window's)",
       Cells{}.Put(0, 0, editorTop).Put(0, 30, " Title ").Put(24, 29, message), 0},
      {"a titled window from row 0 to row 24",
       Cells{}
           .Put(0, 0, Edge('\xD5', '\xCD', '\xB8', 44))
           .Put(0, 16, " Title ")
           .Put(24, 0, Edge('\xD4', '\xCD', '\xBE', 44))
           .Put(24, 4, " keys "),
       1},
      {"the same window on the right, over the editor's frame",
       Cells{}
           .Put(0, 0, editorTop)
           .Put(24, 0, editorBottom)
           .Put(0, 36, Edge('\xD5', '\xCD', '\xB8', 44))
           .Put(0, 52, " Title ")
           .Put(24, 36, Edge('\xD4', '\xCD', '\xBE', 44)),
       1},
      {"a titled window on the right of rows 0 to 19, over the editor's frame",
       Cells{}
           .Put(0, 0, editorTop)
           .Put(24, 0, editorBottom)
           .Put(0, 36, Edge('\xD5', '\xCD', '\xB8', 44))
           .Put(0, 52, " Title "),
       0},
      {"a titled window on the left of rows 0 to 19, over the editor's frame",
       Cells{}
           .Put(0, 0, editorTop)
           .Put(24, 0, editorBottom)
           .Put(0, 0, Edge('\xD5', '\xCD', '\xB8', 44))
           .Put(0, 16, " Title "),
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstRowOfShortView(c.cells.bytes.data()), c.firstRow) << c.what;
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
  ScreenImage HelpScreen(int rows, int position) {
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
    return fake::KeyMoments().empty() ? fake::TakeScreen() : fake::KeyMoments().back().screen;
  }

  testing_support::TempDrives drives_;
};

TEST_F(RowViewScreenTest, EveryHelpWindowKeepsItsTextsInTheView) {
  struct Case {
    int rows, position;
    int firstRow;  // of the view
  };
  // Positions 1 and 2 are at the top (rows 0..R+3), 3 and 4 at the bottom
  // (rows 21-R..24); 21 rows per page fill all 25 rows.
  const Case cases[] = {
      {16, 1, 0}, {16, 2, 0}, {16, 3, 1}, {16, 4, 1}, {20, 1, 0}, {20, 4, 1},
      {21, 1, 1}, {21, 2, 1}, {21, 3, 1}, {21, 4, 1}, {1, 1, 0},  {1, 3, 1},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::to_string(c.rows) + " rows at position " + std::to_string(c.position);
    const ScreenImage screen = HelpScreen(c.rows, c.position);
    const int firstRow = platform::FirstRowOfShortView(CellsOf(screen));
    EXPECT_EQ(firstRow, c.firstRow) << what << "\n" << screen.Dump();
    // The window's heading (its row 2) and its page line are in the view.
    const int top = c.position <= 2 ? 0 : 21 - c.rows;
    const int left = c.position == 1 || c.position == 3 ? 0 : 36;
    const int pageLine = top + c.rows + 3;
    ASSERT_EQ(screen.Text(top + 2, left + 2, 7), "Heading") << what << "\n" << screen.Dump();
    ASSERT_EQ(screen.Text(pageLine, left + 4, 12), "\x10 First Page") << what;
    EXPECT_GE(top + 2, firstRow) << what;
    EXPECT_LE(pageLine, firstRow + 23) << what;
  }
}

TEST_F(RowViewScreenTest, BoxesOpenBelowRowZero) {
  // Message boxes are centred: one of ten lines is 23 rows high, rows 1..23,
  // and leaves the editor's top edge alone.
  for (const char* text :
       {"Okay to RESET?|Yes No", "one|two|three|four|five|six|seven|eight|nine|ten"}) {
    MessageBox(text, "", 0x4F4F, 0x4F4F);
    const ScreenImage screen = fake::TakeScreen();
    EXPECT_EQ(platform::FirstRowOfShortView(CellsOf(screen)), 1) << text << "\n" << screen.Dump();
    CloseWindow();
  }
}

}  // namespace
}  // namespace quentaro
