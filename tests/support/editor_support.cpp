/*
 * Wraps each option-editor test in a running window and menu system on top of the fake platform,
 * then unwinds both afterwards.
 */
#include "support/editor_support.h"

#include <cstring>

#include "core/option_store.h"
#include "support/key_moments.h"
#include "windows/item_list.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {

void OptionEditorTest::SetUp() {
  FakePlatformTest::SetUp();
  InitWindows();
  InitMenus();
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  fake::RecordOnCaptureKey();
}

void OptionEditorTest::TearDown() {
  ReleaseMenuItems(PendingItems);
  while (WindowStack != nullptr) CloseWindow();
  // Comes last, so leftover menu entries and windows are released before the base class resets the
  // double.
  FakePlatformTest::TearDown();
}

namespace fake {

std::string OnLetters() {
  std::string on;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (OptionOf(letter).flag != 0) on += letter;
  }
  return on;
}

}  // namespace fake
}  // namespace quentaro
