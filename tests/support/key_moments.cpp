/*
 * Copies the cell buffer each time a key passes through the hot key chain, so a test can examine a
 * screen after the call that drew it has returned. One handler does the copying, and the two
 * starting functions differ only in whether it acts on every key or on the capture key alone. The
 * moments and that choice are shared by the whole program: starting a recording empties the list,
 * which ends the life of references taken from it.
 */
#include "support/key_moments.h"

#include <cstdio>

#include "platform/video.h"
#include "screen/keyboard.h"
#include "support/fake_platform.h"

namespace quentaro::fake {

namespace {

constexpr int ImageRows = 25;
constexpr int ImageBytes = ImageRows * platform::ScreenBytesPerRow;

std::vector<KeyMoment> Moments;

// Every key, or only the capture key.
bool OnlyCaptureKey = false;

// The capture key arrives as character 0 with scan code 0xFE, the high byte of 0xFE00. It is
// swallowed in both modes; other keys pass on unchanged.
void RecordMoment(std::uint8_t& ch, bool& consumed) {
  const bool captureKey = ch == 0 && LastKeyScan == (CaptureKey >> 8);
  if (OnlyCaptureKey && !captureKey) return;
  const platform::CursorStateRecord& cursor = platform::CursorState;
  Moments.push_back({TakeScreen(), ErrorBeeps(), HelpContext, cursor.row, cursor.column,
                     (cursor.startLine & 0x20) == 0});
  if (captureKey) consumed = true;
}

void InstallRecorder(bool onlyCaptureKey) {
  Moments.clear();
  OnlyCaptureKey = onlyCaptureKey;
  // A second copy in the chain would record each key twice, so an installed recorder stays where
  // it is.
  for (const HotKeyNode* n = HotKeyChain; n != nullptr; n = n->next) {
    if (n->handler == RecordMoment) return;
  }
  AddHotKey(RecordMoment, AllDepths);
}

std::size_t Offset(int row, int col) {
  return static_cast<std::size_t>(row * platform::ScreenBytesPerRow + col * 2);
}

}  // namespace

char ScreenImage::Ch(int row, int col) const {
  return bytes.at(Offset(row, col));
}

std::uint8_t ScreenImage::Attr(int row, int col) const {
  return static_cast<std::uint8_t>(bytes.at(Offset(row, col) + 1));
}

std::string ScreenImage::Text(int row, int col, int length) const {
  std::string text;
  // Stops at column 80, so the result can be shorter than length.
  for (int c = col; c < col + length && c < 80; ++c) text += Ch(row, c);
  return text;
}

std::vector<std::uint8_t> ScreenImage::Attrs(int row, int col, int length) const {
  std::vector<std::uint8_t> attrs;
  for (int c = col; c < col + length && c < 80; ++c) attrs.push_back(Attr(row, c));
  return attrs;
}

std::string ScreenImage::Dump() const {
  std::string dump;
  char number[16];
  for (int r = 0; r < ImageRows; ++r) {
    std::snprintf(number, sizeof number, "%2d|", r);
    dump += number;
    for (char ch : Text(r, 0, 80)) dump += (static_cast<unsigned char>(ch) < 32) ? '.' : ch;
    dump += "|\n";
  }
  return dump;
}

ScreenImage TakeScreen() {
  return {std::string(reinterpret_cast<const char*>(platform::ScreenBuffer), ImageBytes)};
}

void RecordEveryKey() {
  InstallRecorder(false);
}

void RecordOnCaptureKey() {
  InstallRecorder(true);
}

const std::vector<KeyMoment>& KeyMoments() {
  return Moments;
}

int ErrorBeeps() {
  int beeps = 0;
  for (const Tone& tone : Tones()) beeps += tone.frequency == 2500 ? 1 : 0;  // BeepError opens so
  return beeps;
}

}  // namespace quentaro::fake
