// The interactive option editor: all 26 options on one full-screen window.
#pragma once

namespace quentaro {

// Help topics of the editor's screens.
constexpr int EditorHelpTopic = 1;
constexpr int OptionMenuHelpTopic = 2;
constexpr int DescriptionHelpTopic = 3;

// Runs the editor over the option store until F3, F4, Esc or Alt+F4; leaves
// RunAborted and RebootRequested for the driver.
void RunEditor();

// The option line of a letter "A".."Z", drawn from the store.
void ShowOption(char letter);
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
