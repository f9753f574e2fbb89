// Overlay windows: every box the program shows. Opening one saves the whole
// 80 x 25 screen and the output state it will disturb; closing it puts all of
// that back exactly. Windows nest strictly and are closed newest first.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"
#include "screen/writer.h"

namespace quentaro {

// Frame characters in the order: top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right. A first character "N" or "n" means no
// frame, no shadow and no title.
using FrameStyle = CountedString<8>;

// ╒ ═ ╕ │ │ ╘ ═ ╛
extern const FrameStyle DoubleTopFrame;
// ┌ ─ ┐ │ │ └ ─ ┘
extern const FrameStyle SingleFrame;

// The style of the next window opened; OpenWindow puts DoubleTopFrame back.
extern FrameStyle WindowFrame;

constexpr int SavedScreenBytes = 4000;   // rows 0..24 of 80 two-byte cells
constexpr int SavedPaletteEntries = 12;  // entries 1..12

// One open window: what its opening found, restored when it closes.
struct WindowRecord {
  WindowRecord* previous;
  RegionRect region;
  std::int16_t cursorRow;
  std::int16_t cursorCol;
  TextAttr attr;
  ColorPair palette[SavedPaletteEntries];
  std::int16_t fieldExitCode;
  std::int16_t fieldEntryCode;
  std::uint8_t cursorShape;
  std::int16_t helpContext;
  std::uint8_t screen[SavedScreenBytes];
};

// The newest open window, or nullptr.
extern WindowRecord* WindowStack;

// Palette entry of the shadow's colour.
constexpr std::uint8_t ShadowColorEntry = 99;
// Palette entries of the message box colours.
constexpr std::uint8_t MessageFrameEntry = 24;
constexpr std::uint8_t MessageBodyEntry = 25;

extern bool ShadowByDefault;
extern bool ShadowForNextWindow;
// 0: the shadow only recolours what is under it.
extern char ShadowFillChar;

// True: windows still open at the end of the program are closed.
constexpr bool CloseWindowsAtExit = true;

// Saves the screen and the output state, then draws the window (unless
// height + width <= 0, which makes a pure save point). A drawn window becomes
// the output region, frame included, and its body colour the attribute.
void OpenWindow(int row, int col, int height, int width, std::string_view title,
                ColorPair frameColor, ColorPair bodyColor);
// Closes the newest window and restores all that its opening saved.
void CloseWindow();
// The drawing half of OpenWindow: frame, shadow, title, cleared interior; the
// rectangle becomes the output region. Saves nothing.
void DrawFrame(int row, int col, int height, int width, std::string_view title,
               ColorPair frameColor, ColorPair bodyColor, const FrameStyle& frame);

void SetShadow(bool on, char fillChar, ColorPair color);
// Only the next frame drawn goes without a shadow.
void SkipNextShadow();
void SetMessageColors(ColorPair frameColor, ColorPair bodyColor);

// Start-up: empty stack, shadow on, default frame, message colours, and
// CloseAllWindows in the exit chain.
void InitWindows();
// The exit hook: closes every window still open, then hands over to the
// hook registered before it.
void CloseAllWindows();

}  // namespace quentaro
