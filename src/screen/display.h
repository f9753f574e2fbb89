// Start-up of the screen and keyboard: what display the program runs on,
// where its cell buffer is and how many rows it has, the switches "/BW",
// "/NOS" and "/NOF", the palette defaults, and the exit handler that gives the
// command prompt its normal attribute and cursor back.
#pragma once

#include <cstdint>

#include "screen/keyboard.h"  // SoundOff and FlushTypeAhead, set here
#include "screen/writer.h"

namespace quentaro {

// When true at the end, the exit handler blanks the screen.
extern bool ClearOnExit;

// Segment and offset of the text buffer the program writes: the adapter's
// (0xB000 monochrome, 0xB800 colour), or the shadow buffer DESQview gives.
// The cell buffer itself is platform::ScreenBuffer.
extern std::uint16_t ScreenSegment;
extern std::uint16_t ScreenOffset;

constexpr std::uint16_t MonochromeSegment = 0xB000;
constexpr std::uint16_t ColourSegment = 0xB800;

// Once, before anything is drawn: DetectDisplay, the start values of the
// screen, keyboard and field-editor variables, InitPalette, and the exit handler.
void InitScreen();
// DisplayKind, the buffer and ScreenRows; the whole screen becomes the region
// and the cursor stays where the program found it.
void DetectDisplay();
// Every entry 0x0707, then the defaults; CurrentAttr from entry 0.
void InitPalette();
// Runs in the exit chain at every end of the program.
void ScreenExitHandler();

}  // namespace quentaro
