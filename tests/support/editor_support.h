// Helpers for tests of the option editor and its menus: which options are
// on, and photographs of the screen taken while the program waits for keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::fake {

// The letters of the options that are on, in order ("ABF").
std::string OnLetters();

// A key word no keyboard sends: when the program reads it, the screen is
// photographed into Captures() and the key is swallowed.
constexpr std::uint16_t CaptureKey = 0xFE00;

struct ScreenCapture {
  std::vector<std::string> rows;                 // 25 rows of 80 characters
  std::vector<std::vector<std::uint8_t>> attrs;  // their attributes
  std::int16_t helpContext;
};

// Forgets earlier captures and installs the photographer as a hot key of
// every window depth (after fake::Reset and InitScreen).
void StartScreenCaptures();
const std::vector<ScreenCapture>& Captures();

}  // namespace quentaro::fake
