/*
 * Lets the user switch and describe options A to Z on one window, then decides whether the result
 * may be saved. Each key changes the option store at once, and the option lines are redrawn from
 * the store, so nothing has to be copied back from the screen. The key loop ends through a local
 * flag or through RebootRequested and RunAborted, which the driver reads afterwards.
 * EditorSaveAnswer runs after the loop, and its answer can make the driver enter RunEditor again
 * on the same store, with the edits still in it.
 */
#include "core/editor.h"

#include <string>
#include <vector>

#include "core/driver.h"
#include "core/option_sets.h"
#include "core/option_store.h"
#include "errors/checked_file.h"
#include "errors/report_lines.h"
#include "platform/bios_keys.h"
#include "platform/files.h"
#include "platform/program.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/calendar.h"
#include "services/text.h"
#include "windows/item_list.h"
#include "windows/message_box.h"
#include "windows/overlay.h"

namespace quentaro {

namespace {

constexpr char CheckMark[] = "\xFB";

constexpr ColorPair EmptyLetterColor = 0x1007;
constexpr ColorPair LetterColor = 0x1F0F;
constexpr ColorPair OnColor = 0x1E0F;
constexpr ColorPair OffColor = 0x1707;
constexpr ColorPair WindowColor = 0x1F07;

constexpr int DescriptionColumns = 30;

const std::string KeyBar = std::string() + BrightOn + "F1" + BrightOff + " Help  " + BrightOn +
                           "F2" + BrightOff + " Option Menu  " + BrightOn + "F3" + BrightOff +
                           " Save  " + BrightOn + "F4" + BrightOff + " Reboot  " + BrightOn +
                           "A..Z" + BrightOff + " Toggle Option  " + BrightOn + "Esc" + BrightOff +
                           " Abort";
constexpr char Heading[] = "Veltrano  ( Vers: 2.3 )";
constexpr char SecondHeading[] =
    "Pick the options for the next start; F3 writes CONFIG.SYS and AUTOEXEC.BAT";

constexpr std::uint8_t Esc = 27;

void DrawEditorScreen() {
  SetPaletteGroup(0, 0x1100, 0x1100, 0x4F70, 0x1E0F, 0x1F07, 0x7070);
  SetShadow(true, 0, 0x0707);
  OpenWindow(0, 0, 25, 80, "", WindowColor, WindowColor);
  DrawSeparator(2, 0, 80);
  DrawSeparator(22, 0, 80);
  WriteCentred(1, KeyBar);
  WriteCentred(4, Heading);
  WriteCentred(5, SecondHeading);
  WriteCentred(23, TodayText());
  ShowAllOptions();
}

void ToggleOption(char letter) {
  ToggleFlag(letter);
  ShowOption(letter);
  // The flag is read after the toggle, so the message tells the new state. Both words are padded
  // to four characters, which keeps the message the same length.
  ShowMessage(std::string(" Option ") + letter + " is now " +
                  std::string(ChooseText(OptionOf(letter).flag != 0, "ON  ", "OFF ")),
              0);
}

// The widest path a question box shows; a longer one loses its middle.
constexpr std::size_t BoxPathColumns = 60;

// Asks whether to save after all, below the lines that say why not. Only Y
// saves; any other answer goes back to the editor. Without a terminal the
// lines go to standard error and nothing is written.
SaveAnswer SaveAnyway(const std::vector<std::string>& lines) {
  std::string text;
  if (!platform::BoxesOnScreen()) {
    for (const std::string& line : lines) text += line + "\n";
    WriteReportLines(text + "Save anyway? Yes No: N\n");
    return SaveAnswer::WriteNothing;
  }
  for (const std::string& line : lines) text += line + "|";
  text += "Save anyway?  " + Bright("Y") + "es  " + Bright("N") + "o";
  KeyPrompt(text, "YN\r\x1B");
  return LastKeyChar == 'Y' ? SaveAnswer::Write : SaveAnswer::BackToEditor;
}

// Handles the keys that arrive as character 0 and are told apart by scan code. F3 and F4 both end
// the loop with RunAborted false, so the run goes on to save; F4 also restarts. Alt+F4 sets both
// globals, so the restart comes with nothing written.
void ExtendedEditorKey(std::uint8_t scan, bool& done) {
  switch (scan) {
    case ScanF2:
      OptionMenu();
      break;
    case ScanF3:
      done = true;
      break;
    case ScanF4:
      RebootRequested = true;
      break;
    case ScanAltF4:
      RunAborted = true;
      RebootRequested = true;
      break;
    default:
      Beep(BeepError);
      break;
  }
}

}  // namespace

SaveAnswer EditorSaveAnswer() {
  const std::string path = platform::FullDosPath(DataFileName);
  const std::string shown = ShortenedForReport(path, BoxPathColumns);
  SaveAnswer answer = SaveAnswer::Write;
  // A failed load is tested first, so at most one question is asked. When neither case applies,
  // the answer stays Write and no box appears.
  if (DataFileLoadFailed) {
    answer = SaveAnyway({"The data file could not be read:", shown,
                         "Saving replaces it with what the editor shows:",
                         "every description and option set it holds is lost,",
                         "and CONFIG.SYS and AUTOEXEC.BAT are written anew."});
    if (answer == SaveAnswer::WriteNothing) {
      WriteReportLineAtEnd("nothing was written: " + path + " could not be read");
    }
  } else if (DataFileChangedSinceLoad()) {
    answer = SaveAnyway({shown,
                         DataFileFound ? "has been changed by another run since the editor read it."
                                       : "has been made by another run since the editor started.",
                         "Saving replaces what that run saved with what the editor shows."});
    if (answer == SaveAnswer::WriteNothing) {
      WriteReportLineAtEnd("nothing was written: " + path +
                           " was saved by another run while the editor was open");
    }
  }
  return answer;
}

// The constants turn the letter's character code into a row: A is 65 - 58 = 7 and M is 77 - 58 =
// 19, then N starts again at 78 - 71 = 7. The letter must be upper case.
void OptionPosition(char letter, int& row, int& col) {
  if (letter <= 'M') {
    row = letter - 58;
    col = 5;
  } else {
    row = letter - 71;
    col = 43;
  }
}

void DrawSeparator(int row, int col, int width) {
  WriteAt(row, col, "\xC3");
  // The two end pieces take one column each: with col 0 and width 80 the fill covers columns 1 to
  // 78. The width must be at least 2.
  FillInRegion(row, col + 1, 1, width - 2, '\xC4');
  WriteAt(row, col + width - 1, "\xB4");
}

// For A the mark is in column 3, the letter in 5 and the description in 8 to 37, which stays clear
// of N's mark in column 41. The blank mark and the padding wipe what an earlier state or a longer
// description left there.
void ShowOption(char letter) {
  int row = 0;
  int col = 0;
  OptionPosition(letter, row, col);
  const OptionEntry& option = OptionOf(letter);
  SetColor(option.description.Empty() ? EmptyLetterColor : LetterColor);
  WriteAt(row, col, std::string(1, letter) + ":");
  SetColor(option.flag != 0 ? OnColor : OffColor);
  WriteAt(row, col - 2, ChooseText(option.flag != 0, CheckMark, " "));
  WriteAt(row, col + 3, PadTo(option.description.View(), DescriptionColumns, ' '));
}

void ShowAllOptions() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) ShowOption(letter);
}

void EditDescription(char letter) {
  HelpContext = DescriptionHelpTopic;
  ShowMessage(std::string(" Editing option ") + letter + " ", 0);
  int row = 0;
  int col = 0;
  OptionPosition(letter, row, col);
  // The field is 30 columns wide, but the description holds 29 characters:
  // the editor keeps the working text to the description's capacity.
  EditField(row, col + 3, DescriptionColumns, OptionOf(letter).description, "", false);
  // Redrawn because the letter's colour depends on whether the description is empty, which the
  // edit may have changed.
  ShowOption(letter);
}

void LoadOptionSet(char digit) {
  LoadSetFlags(digit);
  ShowAllOptions();
  ShowMessage(" " + SetOf(digit).name.Str() + " Loaded ", 0);
}

void RunEditor(std::string_view message) {
  DrawEditorScreen();
  if (!message.empty()) ShowMessage(std::string(message), 0);
  bool done = false;
  // The loop tests both globals, so a value left from an earlier round, such as F4 followed by a
  // refused save, would end it before the first key.
  RebootRequested = false;
  RunAborted = false;
  while (!done && !RebootRequested && !RunAborted) {
    // Set again on each turn, as editing a description leaves its own topic behind.
    HelpContext = EditorHelpTopic;
    const std::uint8_t key = UpCase(ReadKey());
    if (key >= 'A' && key <= 'Z') {
      ToggleOption(static_cast<char>(key));
    } else if (key >= 1 && key <= 26) {
      // Ctrl+A is 1, and 1 + 64 is 65, the code of A. Enter sends 13 and so edits M.
      EditDescription(static_cast<char>(key + 64));  // Ctrl+A .. Ctrl+Z
    } else if (IsDigit(static_cast<char>(key))) {
      LoadOptionSet(static_cast<char>(key));
    } else if (key == Esc) {
      RunAborted = true;
    } else if (key != 0) {
      Beep(BeepError);
    } else {
      ExtendedEditorKey(LastKeyScan, done);
    }
  }
  ReleaseMenuItems(PendingItems);
  // Pairs with the OpenWindow in DrawEditorScreen; a further RunEditor call opens the window anew.
  CloseWindow();
}

}  // namespace quentaro
