// What the screen looked like each time the program read a key. Screens that
// stay open only while they wait (message boxes, menus) are looked at this
// way, after the call has returned:
//
//   fake::RecordEveryKey();
//   fake::PushKeys("x\r");
//   PickMenu(...);
//   const fake::ScreenImage& beforeEnter = fake::KeyMoments()[1].screen;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::fake {

// A copy of rows 0..24 of the cell buffer.
struct ScreenImage {
  std::string bytes;

  char Ch(int row, int col) const;
  std::uint8_t Attr(int row, int col) const;
  std::string Text(int row, int col, int length) const;
  std::vector<std::uint8_t> Attrs(int row, int col, int length) const;
  std::string Dump() const;  // numbered rows, for failure messages
};
ScreenImage TakeScreen();

struct KeyMoment {
  ScreenImage screen;        // as it was when the key was read
  int errorBeeps;            // error beeps sounded before that key
  std::int16_t helpContext;  // the topic of the screen that waited
  int cursorRow;             // the cursor's cell, shown or hidden
  int cursorColumn;
  bool cursorShown;
};

// From now on every key read records a moment, before the hot keys added
// earlier see the key (a hot key at every depth). Forgets earlier moments.
void RecordEveryKey();

// A key word no keyboard sends; it is always swallowed. After
// RecordOnCaptureKey only this key records a moment, so a script of keys
// puts it wherever it wants a photograph of the screen.
constexpr std::uint16_t CaptureKey = 0xFE00;
void RecordOnCaptureKey();
const std::vector<KeyMoment>& KeyMoments();

// How many error beeps have sounded since the last ClearRecords.
int ErrorBeeps();

}  // namespace quentaro::fake
