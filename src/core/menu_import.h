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

struct BootMenu {
  MenuKind kind = MenuKind::None;
  std::vector<MenuItem> items;  // in the menu's order (submenus where they are reached)
  std::size_t defaultItem = 0;  // index into items
  std::vector<ImportFinding> findings;
  std::vector<std::string> menuBlocks;  // Blocks: the menu blocks reached, "MENU" first
};

// The most items that get an option letter.
constexpr std::size_t MostMenuItems = 26;

// The item each option set 0..9 holds, or -1 for a set the menu leaves
// alone: set 0 the default; sets 1 to 9 the first nine items, or for digit
// choices set n the choice n.
std::array<int, 10> SetItemsOf(const BootMenu& menu);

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

// The condition of a line carried out by the items of mask (bit i: item i).
std::string LettersOf(std::uint32_t mask);

// A label or block name as the system compares them: upper case, and for
// labels only their first eight characters count.
std::string UpperText(std::string text);
std::string LabelKey(const std::string& label);

}  // namespace quentaro
