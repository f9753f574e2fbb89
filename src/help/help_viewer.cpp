/*
 * Shows help topics as pages in a window of their own. F1 reaches HelpHotKey, which calls
 * ShowHelp; that opens the help file if needed and hands the topic to ViewTopic, whose loop draws
 * pages and acts on keys until Esc. Nested topics share one open file and its record position, so
 * a viewer must put the position back before it returns. A name given to SetHelpFile counts only
 * until the file has been opened.
 */
#include "help/help_viewer.h"

#include <vector>

#include "help/help_format.h"
#include "help/help_reader.h"
#include "platform/bios_keys.h"
#include "platform/video.h"
#include "screen/keyboard.h"
#include "services/text.h"
#include "windows/message_box.h"
#include "windows/overlay.h"

namespace quentaro {

platform::RecordFile HelpFile;
CountedString<79> HelpFileName;
bool HelpOpened = false;
// Above 0 the hot key stands aside, so F1 reaches ViewTopic's own loop and opens the related topic
// there.
std::int16_t HelpDepth = 0;

ColorPair HelpFrameColor = 0x740F;
ColorPair HelpTextColor = 0x7007;
ColorPair HelpMarkColor = 0x710F;
ColorPair HelpKeyColor = 0x4F70;

namespace {

constexpr std::uint8_t EscChar = 27;

constexpr int HelpWindowWidth = 44;
constexpr char Literal = LiteralNext;

// The fixed part of the bottom line, over columns 4 to 39 of the frame.
const std::string BottomLine = std::string{Literal, '\x10', HelpTextCode} + " First Page  Exit" +
                               std::string{Literal, '\x1A', HelpKeyCode} + "Esc" + HelpTextCode +
                               "   Last Page " + std::string{'\x04', Literal, '\x11'};
// The two variable parts, ten cells each, so one always covers the other.
const std::string FirstPageText = std::string{HelpTextCode} + "First Page";
// Four letters, an arrow, four letters and an arrow make the ten cells; the colour codes take
// none.
const std::string PrevPageText = std::string{HelpTextCode} + "Prev" + Literal + '\x1A' +
                                 HelpKeyCode + "PgUp" + Literal + '\x18' + HelpTextCode;
const std::string LastPageText = std::string{HelpTextCode} + " Last Page";
const std::string NextPageText = std::string{HelpTextCode} + "Next" + Literal + '\x1A' +
                                 HelpKeyCode + "PgDn" + Literal + '\x19' + HelpTextCode;

bool OpenHelpFile() {
  if (!HelpOpened) {
    // Read-only, unchecked: a missing file is asked for again next time.
    HelpOpened = platform::OpenProgramFile(HelpFile, HelpFileName.View(), HelpRecordSize);
  }
  return HelpOpened;
}

// Position 0 takes the quarter diagonally opposite the cursor.
int WindowPosition(const HelpEntry& entry) {
  if (entry.position != 0) return entry.position;
  int row = 0, col = 0;
  platform::Video.GetCursorPosition(row, col);
  // A cursor at row 5, column 10 is in the top left quarter, so the window goes to 4, bottom
  // right.
  if (row < 12) return col < 40 ? 4 : 3;
  return col < 40 ? 2 : 1;
}

struct HelpWindow {
  int top;
  int left;
  int height;
};

HelpWindow OpenHelpWindow(const HelpEntry& entry, int rowsPerPage) {
  const int position = WindowPosition(entry);
  HelpWindow window;
  // With 16 rows the lower window starts at row 5 and, 20 high, ends at row 24; on the right, 36 +
  // 44 reaches column 80.
  window.top = (position == 1 || position == 2) ? 0 : 21 - rowsPerPage;
  window.left = (position == 1 || position == 3) ? 0 : 36;
  window.height = rowsPerPage + 4;
  SkipNextShadow();
  OpenWindow(window.top, window.left, window.height, HelpWindowWidth, " H e l p ", HelpFrameColor,
             HelpFrameColor);
  // Entries 1 to 3 serve the text, mark and key codes; entry 4 holds the frame colour that '\x04'
  // selects in the title and bottom line.
  SetPaletteGroup(1, HelpTextColor, HelpMarkColor, HelpKeyColor, HelpFrameColor, 0, 0);
  WriteCentred(0, std::string{HelpTextCode} + " H e l p " + '\x04');
  WriteAt(window.height - 1, 4, BottomLine);
  // One column narrower than the window: text stops before the right frame.
  SetRegion(window.top, window.left, window.height, HelpWindowWidth - 1);
  SetCursorShape(CursorHidden);
  return window;
}

// Reads from the file's current record and leaves it at the next page's first, so paging forward
// needs no seek.
void DrawPage(int rowsPerPage, HelpPage& page) {
  ReadHelpPage(HelpFile, rowsPerPage, page);
  SetColor(HelpTextColor);
  ClearInterior();
  for (int i = 0; i < page.lineCount; ++i) {
    WriteAt(page.lines[i].row, HelpTextColumn, page.lines[i].text);
  }
}

void ViewTopic(std::uint16_t topic) {
  const std::uint32_t remembered = platform::RecordPosition(HelpFile);
  HelpEntry entry;
  // A topic the file does not hold is a screen without help.
  if (!ReadHelpEntry(HelpFile, topic, entry) || entry.rowsPerPage == 0) {
    platform::SeekRecord(HelpFile, remembered);
    Beep(BeepError);
    return;
  }
  const int rowsPerPage = UsableRowsPerPage(entry);
  const HelpWindow window = OpenHelpWindow(entry, rowsPerPage);

  platform::SeekRecord(HelpFile, entry.FirstRecord());
  // Pages differ in length, so earlier starts can't be calculated. With pages at records 10, 22
  // and 30, the third page has 10 and 22 here; PgUp seeks to 22 and drops it.
  std::vector<std::uint32_t> pageStack;  // start records of the pages before this one
  HelpPage page;
  page.lastPage = false;
  bool draw = true;
  for (;;) {
    if (draw) DrawPage(rowsPerPage, page);
    // Cleared until a key changes the page: another DrawPage without a seek would show the
    // following page.
    draw = false;
    WriteAt(window.height - 1, 6, pageStack.empty() ? FirstPageText : PrevPageText);
    WriteAt(window.height - 1, 28, page.lastPage ? LastPageText : NextPageText);
    SetCursor(window.height / 2, 22);

    WaitKey();
    const bool extended = LastKeyChar == 0;
    if (extended && (LastKeyScan == ScanPgDn || LastKeyScan == ScanDown)) {
      if (page.lastPage) {
        Beep(BeepClick);
      } else {
        pageStack.push_back(page.startRecord);
        draw = true;
      }
    } else if (extended && (LastKeyScan == ScanPgUp || LastKeyScan == ScanUp)) {
      if (pageStack.empty()) {
        Beep(BeepClick);
      } else {
        platform::SeekRecord(HelpFile, pageStack.back());
        pageStack.pop_back();
        draw = true;
      }
    } else if (LastKeyChar == EscChar) {
      break;
    } else if (extended && LastKeyScan == ScanF1) {
      if (entry.relatedTopic == 0) {
        Beep(BeepClick);
      } else {
        // The nested viewer restores the file position, so this page stays valid and PgDn still
        // continues from it.
        ShowHelp(entry.relatedTopic);
      }
    } else {
      Beep(BeepError);
    }
  }
  platform::SeekRecord(HelpFile, remembered);
  CloseWindow();
}

}  // namespace

void SetHelpFile(std::string_view name) {
  // The cut to 65 characters leaves room in the 79 for the added extension.
  CountedString<79> file = CountedString<65>(name);
  DefaultExtension(file, "DAT");
  HelpFileName = file;
}

void SetHelpColors(ColorPair frame, ColorPair text, ColorPair mark, ColorPair key) {
  HelpFrameColor = frame;
  HelpTextColor = text;
  HelpMarkColor = mark;
  HelpKeyColor = key;
}

void ShowHelp(std::uint16_t topic) {
  // Counted before the prompt as well, so F1 pressed there can't start help again.
  ++HelpDepth;
  if (topic == 0) {
    Beep(BeepError);
  } else if (OpenHelpFile()) {
    ViewTopic(topic);
  } else {
    KeyPrompt("Sorry, I couldn't find the|file of help messages.", AnyKeyMarker);
  }
  --HelpDepth;
}

void HelpHotKey(std::uint8_t&, bool& consumed) {
  if (LastKeyScan == ScanF1 && LastKeyChar == 0 && HelpDepth == 0) {
    ShowHelp(static_cast<std::uint16_t>(HelpContext));
    consumed = true;
  }
}

void InitHelp() {
  HelpOpened = false;
  SetHelpFile("HELP");
  SetHelpColors(0x740F, 0x7007, 0x710F, 0x4F70);
  AddHotKey(HelpHotKey, AllDepths);
  HelpContext = 0;
  HelpDepth = 0;
}

}  // namespace quentaro
