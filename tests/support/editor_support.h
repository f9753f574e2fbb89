// Helpers for tests of the option editor and its menus.
#pragma once

#include <string>

#include "support/fake_platform.h"

namespace quentaro {

// The screen double with the windows and menus started, an empty option
// store, and the screen photographed wherever fake::CaptureKey is read
// (fake::KeyMoments). Windows and menu entries left over are cleared after.
class OptionEditorTest : public FakePlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

namespace fake {

// The letters of the options that are on, in order ("ABF").
std::string OnLetters();

}  // namespace fake
}  // namespace quentaro
