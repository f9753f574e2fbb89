#include "windows/pick_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/keyboard.h"
#include "support/fake_platform.h"
#include "windows/item_list.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

class PickMenuTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
    InitMenus();
  }
  void TearDown() override {
    ReleaseMenuItems(PendingItems);
    while (WindowStack != nullptr) CloseWindow();
    FakePlatformTest::TearDown();
  }
  static void AddOptionMenu() {
    for (const char* text : {"Edit Description", "Load Option Set", "Save Option Set",
                             "Name Option Set", "Clear All Options"}) {
      AddMenuItem(text);
    }
  }
  static std::string OptionMenu() {
    return PickMenu(1, 10, 5, 17, " Option Menu ", HotLetterMenu, 0x4F0F, 0x4707, 0x7070).Str();
  }
};

TEST_F(PickMenuTest, HotLetterChoosesAtOnceAndEscGivesStar) {
  AddOptionMenu();
  fake::PushKeys("l");
  EXPECT_EQ(OptionMenu(), "Load Option Set");
  EXPECT_EQ(PendingItems.first, nullptr);
  AddOptionMenu();
  fake::PushKey(fake::key::Esc);
  EXPECT_EQ(OptionMenu(), "*");
  EXPECT_EQ(WindowDepth, 0);
}

}  // namespace
}  // namespace quentaro
