#include "support/editor_support.h"

#include "core/option_store.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"

namespace quentaro::fake {

namespace {

std::vector<ScreenCapture> Taken;

void CaptureOnKey(std::uint8_t& ch, bool& consumed) {
  if (ch != 0 || LastKeyScan != (CaptureKey >> 8)) return;
  ScreenCapture capture;
  for (int row = 0; row < 25; ++row) {
    capture.rows.push_back(ScreenRowText(row));
    capture.attrs.push_back(ScreenRowAttrs(row));
  }
  capture.helpContext = HelpContext;
  Taken.push_back(capture);
  consumed = true;
}

}  // namespace

std::string OnLetters() {
  std::string on;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (OptionOf(letter).flag != 0) on += letter;
  }
  return on;
}

void StartScreenCaptures() {
  Taken.clear();
  AddHotKey(CaptureOnKey, AllDepths);
}

const std::vector<ScreenCapture>& Captures() {
  return Taken;
}

}  // namespace quentaro::fake
