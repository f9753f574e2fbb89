/*
 * Runs the option menu: the first letter of the picked entry selects the action, and loading,
 * saving or naming a set first asks for its digit in a second menu. Both menus are filled entry by
 * entry and then shown by PickMenu; a choice without an expected first character changes nothing.
 * The states and set names live in the option store, and the code here asks, calls the store and
 * shows the outcome.
 */
#include "core/option_sets.h"

#include <string>

#include "core/editor.h"
#include "core/option_store.h"
#include "screen/field_editor.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/text.h"
#include "windows/item_list.h"
#include "windows/message_box.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {

namespace {

constexpr ColorPair MenuFrameColor = 0x4F0F;
constexpr ColorPair MenuBodyColor = 0x4707;
constexpr ColorPair MenuBarColor = 0x7070;

constexpr char Esc = 27;

void AskAndEditDescription() {
  KeyPrompt("Option to Edit|" + Bright("A") + ".." + Bright("Z"),
            std::string(1, Esc) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // Esc is one of the keys the prompt is given, so it has to be told apart from the letters here.
  if (LastKeyChar != Esc) EditDescription(static_cast<char>(LastKeyChar));
}

void ClearAllOptions() {
  // Only the current flags go to 0; the saved sets keep theirs, so loading one brings its states
  // back.
  ClearFlags();
  ShowAllOptions();
  ShowMessage(" All Options Cleared ", 0);
}

}  // namespace

void OptionMenu() {
  HelpContext = OptionMenuHelpTopic;
  for (const char* action : {"Edit Description", "Load Option Set", "Save Option Set",
                             "Name Option Set", "Clear All Options"}) {
    AddMenuItem(action);
  }
  const CountedString<255> choice = PickMenu(1, 10, 5, 17, " Option Menu ", HotLetterMenu,
                                             MenuFrameColor, MenuBodyColor, MenuBarColor);
  char digit = '0';
  switch (choice.At(1)) {
    case 'E':
      AskAndEditDescription();
      break;
    case 'L':
      if (ChooseOptionSet(digit)) LoadOptionSet(digit);
      break;
    case 'S':
      if (ChooseOptionSet(digit)) SaveOptionSet(digit);
      break;
    case 'N':
      if (ChooseOptionSet(digit)) NameOptionSet(digit);
      break;
    case 'C':
      ClearAllOptions();
      break;
    default:
      break;  // Esc
  }
}

bool ChooseOptionSet(char& digit) {
  for (char d = '0'; d <= '9'; ++d) {
    const OptionSet& set = SetOf(d);
    AddMenuItem(std::string(1, d) + " " +
                std::string(ChooseText(set.name.Empty(), "unnamed", set.name.View())));
  }
  const CountedString<255> choice = PickMenu(2, 20, 10, 22, " Choose Option Set ", HotLetterMenu,
                                             MenuFrameColor, MenuBodyColor, MenuBarColor);
  // An entry such as "3 unnamed" gives '3'. digit is overwritten even when the choice is no digit,
  // so callers may use it only after true.
  digit = static_cast<char>(choice.At(1));
  return IsDigit(digit);
}

void SaveOptionSet(char digit) {
  SaveSetFlags(digit);
  ShowMessage(" " + SetOf(digit).name.Str() + " Saved ", 0);
}

void NameOptionSet(char digit) {
  KeyPrompt("Enter Name for Option Set " + Bright(std::string(1, digit)) + "|....+....1....+....2",
            "");
  EditField(4, 6, 20, SetOf(digit).name, "", false);
  CloseWindow();
}

}  // namespace quentaro
