// The PC text screen: the cell buffer, the hardware cursor, the video mode
// and the platform text window with its line insert and delete.
//
// The cell buffer is the truth; a backend shows it on a real terminal
// whenever the program waits (a key read, a delay). Nothing here draws.
#pragma once

#include <cstdint>

namespace quentaro::platform {

constexpr int MaxScreenRows = 50;
constexpr int ScreenBytesPerRow = 160;  // 80 cells of (character, attribute)

// Adapter video memory: row-major, two bytes a cell. Rows 0..24 are shown.
extern std::uint8_t VideoMemory[MaxScreenRows * ScreenBytesPerRow];

// The buffer the screen writer writes to (VideoMemory, or a multitasker's
// shadow buffer).
extern std::uint8_t* ScreenBuffer;

struct VideoServices {
  // BIOS int 10h AH=0Fh: the mode number; columns receives the column count.
  std::uint8_t (*GetVideoMode)(std::uint8_t& columns);
  void (*SetVideoMode)(std::uint8_t mode);
  // BIOS int 10h AH=12h BL=10h: false when no EGA answers; otherwise
  // modeIndicator is 0 (colour) or 1 (monochrome).
  bool (*GetEgaInfo)(std::uint8_t& modeIndicator);
  // BIOS data area 0040:0084, the number of text rows minus one.
  std::uint8_t (*GetRowsMinusOne)();
  // The attribute under the cursor when the program started, blink cleared.
  std::uint8_t (*GetStartupAttribute)();
  // Hardware cursor of display page 0, screen-absolute.
  void (*SetCursorPosition)(int row, int column);
  void (*GetCursorPosition)(int& row, int& column);
  // Cursor start and end scan lines; a start of 0x20 hides the cursor.
  void (*SetCursorScanLines)(std::uint8_t start, std::uint8_t end);
};

// Defaults: colour text mode 3 with 80 columns, no EGA answer (25 rows),
// startup attribute 0x07, and a cursor kept in CursorState.
extern VideoServices Video;

// What the default cursor services keep; backends read it when they draw.
struct CursorStateRecord {
  int row = 0;
  int column = 0;
  std::uint8_t startLine = 6;
  std::uint8_t endLine = 7;
};
extern CursorStateRecord CursorState;

// The platform text window, 1-based and inclusive, in which InsertTextLine
// and DeleteTextLine act at the cursor's row. Starts as the whole screen.
void SetTextWindow(int left, int top, int right, int bottom);
void InsertTextLine(std::uint8_t blankAttribute);
void DeleteTextLine(std::uint8_t blankAttribute);

// Puts the default services and an all-blank screen back (tests).
void ResetVideo();

}  // namespace quentaro::platform
