// Boot menus of existing start-up files turned into options: the
// multi-configuration blocks of CONFIG.SYS ("[menu]", "menuitem=",
// "submenu=", "menudefault=", "[common]", "include="), the digit lines of
// the other menu form ("MENU", "MENUDEFAULT=", "12?DEVICE=..."), and the
// "GOTO %CONFIG%" sections of a batch file, each line written under the
// letters of the menu items that carry it out. Pure functions over lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quentaro {

enum class MenuKind {
  None,    // no menu: every line is always written
  Blocks,  // "[menu]" with "menuitem=" and "submenu=", configuration blocks
  Digits,  // "MENU" lines and lines that start "12?"
};

// One choice of the menu; item i becomes the option of letter 'A' + i.
struct MenuItem {
  std::string text;         // what the menu shows for it
  std::string block;        // Blocks: the block it carries out (upper case); Digits: the digit
  std::string configValue;  // what the system sets CONFIG to when it is chosen
  std::size_t line = 0;     // its line (1 first), 0 when no line names it
};

// What the import says about one line of a start-up file.
struct ImportFinding {
  std::size_t line = 0;  // 1 first
  std::string text;
  bool warning = false;  // kept only as always written, or written changed; false: a note
};

// An item index, or one of these.
constexpr int LeftAlone = -1;       // a set the menu leaves as it is
constexpr int EveryOptionOff = -2;  // every option off: choice 0 of digits without a "0?" line

struct BootMenu {
  MenuKind kind = MenuKind::None;
  std::vector<MenuItem> items;  // shown in the menu's order (submenus where they are reached)
  int defaultItem = 0;          // the hands-off start: an index into items, or EveryOptionOff
  // Digits without a "0?" line: choice 0, always offered, is every option off.
  bool zeroWithoutOption = false;
  std::string zeroText;  // what the menu shows for that choice
  std::vector<ImportFinding> findings;
  std::vector<std::string> menuBlocks;  // Blocks: the menu blocks reached, "MENU" first
};

// The most items that get an option letter.
constexpr std::size_t MostMenuItems = 26;

// What each option set 0..9 holds (an item, EveryOptionOff or LeftAlone):
// for blocks set 0 the default and sets 1 to 9 the first nine items; for
// digit choices set n the choice n.
std::array<int, 10> SetItemsOf(const BootMenu& menu);

// The set that is the hands-off start: 0 for blocks, the default digit.
std::size_t DefaultSetOf(const BootMenu& menu);

// The menu of a CONFIG.SYS (or FDCONFIG.SYS), lines as read without their
// line ends.
BootMenu ReadBootMenu(const std::vector<std::string>& lines);

struct ImportedTemplate {
  std::vector<std::string> lines;  // the template's lines: a condition or a blank, then the text
  std::vector<ImportFinding> findings;
  bool sectionsTranslated = false;  // a batch file's "GOTO %CONFIG%" sections became conditions
};

// The template of a CONFIG.SYS under its own menu, as ReadBootMenu read it
// (None: every line as it is).
ImportedTemplate ImportConfigLines(const std::vector<std::string>& lines, const BootMenu& menu);

// The template of a batch file started after a CONFIG.SYS with that menu:
// "SET CONFIG=" under each item's letter first, then its lines, the
// "GOTO %CONFIG%" sections as conditions where the file has that shape.
ImportedTemplate ImportBatchLines(const std::vector<std::string>& lines, const BootMenu& menu);

// The bit of a mask for the start with every option off (choice 0 of a
// digit menu without a "0?" line); bit i below it is item i.
constexpr std::uint32_t EveryOptionOffBit = 1u << 31;

// The condition of a line carried out by the items of mask (bit i: item i),
// "" for every item.
std::string LettersOf(std::uint32_t mask);

// The condition of a line carried out for mask under the menu, "" when it
// is always written: the upper-case letters of its items, or where the start
// with every option off carries it out, the lower-case letters of the items
// that do not, joined by "&".
std::string ConditionOf(std::uint32_t mask, const BootMenu& menu);

// A name that the batch files' commands expand to nothing, put inside
// ".BAT" so that a run goes on after the line.
constexpr const char* EmptyVariable = "%NOTHING%";

// A label as the system compares them: upper case (UpperText, as block
// names are), and only its first eight characters count.
std::string LabelKey(const std::string& label);

}  // namespace quentaro
