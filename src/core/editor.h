// The interactive option editor: all 26 options on one full-screen window.
#pragma once

#include <string_view>

namespace quentaro {

// Help topics of the editor's screens.
constexpr int EditorHelpTopic = 1;
constexpr int OptionMenuHelpTopic = 2;
constexpr int DescriptionHelpTopic = 3;

// Runs the editor over the option store until F3, F4, Esc or Alt+F4; leaves
// RunAborted and RebootRequested for the driver. A message, when given, is
// on the bottom line from the start.
void RunEditor(std::string_view message = {});

// What the end of an editor run that is to save may do.
enum class SaveAnswer {
  Write,         // the data file and the start-up files may be written
  BackToEditor,  // the user chose not to: the editor goes on, edits and all
  WriteNothing,  // nobody could be asked: the run ends with nothing written
};

// At the end of an editor run that is to save, with the data file lock
// held. After a load that failed (other than for a missing data file), and
// when the data file is no longer what the load read (another run saved it,
// or made it), a box says what would be lost and asks; only Y writes. N,
// Enter and Esc go back to the editor, so a natural "not that" loses no
// edit. A run without a terminal to ask on writes nothing, and says why
// once it ends.
SaveAnswer EditorSaveAnswer();

// The option line of a letter "A".."Z", drawn from the store.
void ShowOption(char letter);
// Every option line, A to Z.
void ShowAllOptions();
// Edits that option's description in place.
void EditDescription(char letter);
// Copies set digit's states into the options and shows them.
void LoadOptionSet(char digit);

// The anchor of a letter's option line: rows 7..19, column 5 for A..M and
// column 43 for N..Z.
void OptionPosition(char letter, int& row, int& col);

// A line across the window that joins its side edges.
void DrawSeparator(int row, int col, int width);

}  // namespace quentaro
