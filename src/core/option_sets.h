// The option sets (named snapshots of the 26 states) and the option menu
// behind F2 in the editor.
#pragma once

namespace quentaro {

// Edit a description, load, save or name a set, or clear every option.
void OptionMenu();
// A set chosen from the chooser menu; false after Esc.
bool ChooseOptionSet(char& digit);
// The options' states into set digit; its name stays.
void SaveOptionSet(char digit);
// Edits the set's name in a box over a 20-column ruler.
void NameOptionSet(char digit);

}  // namespace quentaro
