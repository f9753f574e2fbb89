#include "windows/overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/video.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

class OverlayTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
  }
  void TearDown() override {
    while (WindowStack != nullptr) CloseWindow();
    FakePlatformTest::TearDown();
  }
};

struct Snapshot {
  std::string screen;
  RegionRect region;
  int cursorRow;
  int cursorCol;
  std::uint8_t shape;
  TextAttr attr;
  ColorPair palette[12];
  std::int16_t help;
};

Snapshot Take() {
  Snapshot s;
  s.screen.assign(reinterpret_cast<const char*>(platform::ScreenBuffer), SavedScreenBytes);
  s.region = OutputRegion;
  GetCursor(s.cursorRow, s.cursorCol);
  s.shape = GetCursorShape();
  s.attr = CurrentAttr;
  std::memcpy(s.palette, &Palette[1], sizeof s.palette);
  s.help = HelpContext;
  return s;
}

void ExpectSame(const Snapshot& a, const Snapshot& b, int step) {
  EXPECT_EQ(a.screen, b.screen) << "step " << step;
  EXPECT_EQ(a.region.top, b.region.top) << step;
  EXPECT_EQ(a.region.left, b.region.left) << step;
  EXPECT_EQ(a.region.height, b.region.height) << step;
  EXPECT_EQ(a.region.width, b.region.width) << step;
  EXPECT_EQ(a.cursorRow, b.cursorRow) << step;
  EXPECT_EQ(a.cursorCol, b.cursorCol) << step;
  EXPECT_EQ(a.shape, b.shape) << step;
  EXPECT_EQ(a.attr, b.attr) << step;
  EXPECT_EQ(0, std::memcmp(a.palette, b.palette, sizeof a.palette)) << step;
  EXPECT_EQ(a.help, b.help) << step;
}

TEST_F(OverlayTest, ThreeNestedWindowsRestoreStepByStep) {
  Snapshot before[3];
  for (int i = 0; i < 3; ++i) {
    // Each level changes everything a window saves before the next opens.
    fake::PutText(20 + i, 0, "level " + std::to_string(i), 0x1E);
    SetCursorShape(static_cast<std::uint8_t>(i + 1));
    SetCursor(i, i + 1);
    SetPaletteEntry(static_cast<std::uint8_t>(i + 3), static_cast<ColorPair>(0x1234 + i));
    HelpContext = static_cast<std::int16_t>(i + 10);
    SetColor(static_cast<ColorPair>(0x3000 + i * 0x100));
    before[i] = Take();
    OpenWindow(2 + i * 3, 5 + i * 4, 8, 30, "Box", 0x1F07, 0x4707);
    EXPECT_EQ(WindowDepth, i + 1);
  }
  for (int i = 2; i >= 0; --i) {
    CloseWindow();
    ExpectSame(Take(), before[i], i);
    EXPECT_EQ(WindowDepth, i);
  }
}

TEST_F(OverlayTest, FrameTitleAndShadowOfADefaultWindow) {
  fake::FillScreen('x', 0x07);
  OpenWindow(1, 10, 7, 21, " Option Menu ", 0x4F0F, 0x4707);
  EXPECT_EQ(fake::Screen().Text(1, 10, 21), "\xD5\xCD\xCD\x10 Option Menu \x11\xCD\xCD\xB8");
}

}  // namespace
}  // namespace quentaro
