#include "shell/menu_import.h"

#include <algorithm>
#include <map>

#include "core/generator.h"
#include "services/text.h"

namespace quentaro {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string TrimLeft(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return text.substr(first);
}

std::string Trim(const std::string& text) {
  std::string trimmed = TrimLeft(text);
  while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.pop_back();
  return trimmed;
}

// The first word of a line: up to a blank, a tab or "=".
std::string FirstWord(const std::string& trimmed) {
  std::size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end]) && trimmed[end] != '=') ++end;
  return UpperText(trimmed.substr(0, end));
}

// "keyword=value" or "keyword value": true with the value when the line's
// first word is the keyword.
bool Directive(const std::string& line, const char* keyword, std::string& value) {
  const std::string trimmed = TrimLeft(line);
  const std::string word = FirstWord(trimmed);
  if (word != keyword) return false;
  std::size_t at = word.size();
  while (at < trimmed.size() && IsBlank(trimmed[at])) ++at;
  if (at < trimmed.size() && trimmed[at] == '=') ++at;
  value = Trim(trimmed.substr(at));
  return true;
}

// "name,text": the part before the comma and the part after it.
void SplitAtComma(const std::string& value, std::string& name, std::string& rest) {
  const std::size_t comma = value.find(',');
  name = Trim(value.substr(0, comma));
  rest = comma == std::string::npos ? "" : Trim(value.substr(comma + 1));
}

// ---- The blocks of a CONFIG.SYS ----------------------------------------------

struct Block {
  std::string name;  // upper case
  std::size_t header = 0;
  std::vector<std::size_t> lines;  // indexes of the lines below the header
};

struct BlockFile {
  std::vector<std::size_t> before;  // lines before the first header
  std::vector<Block> blocks;
};

bool HeaderName(const std::string& line, std::string& name) {
  const std::string trimmed = TrimLeft(line);
  if (trimmed.empty() || trimmed.front() != '[') return false;
  const std::size_t close = trimmed.find(']');
  name = UpperText(
      Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
  return true;
}

BlockFile ReadBlocks(const std::vector<std::string>& lines) {
  BlockFile file;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (HeaderName(lines[i], name)) {
      file.blocks.push_back({name, i, {}});
    } else if (file.blocks.empty()) {
      file.before.push_back(i);
    } else {
      file.blocks.back().lines.push_back(i);
    }
  }
  return file;
}

bool BlockExists(const BlockFile& file, const std::string& name) {
  return std::any_of(file.blocks.begin(), file.blocks.end(),
                     [&](const Block& block) { return block.name == name; });
}

// The commands that make a menu, and what else a menu block may hold.
enum class MenuCommand { None, Item, Submenu, Default, Colours, NumLock, Text };

struct MenuKeyword {
  const char* keyword;
  MenuCommand command;
};

constexpr MenuKeyword MenuKeywords[] = {
    {"MENUITEM", MenuCommand::Item},       {"SUBMENU", MenuCommand::Submenu},
    {"MENUDEFAULT", MenuCommand::Default}, {"MENUCOLOR", MenuCommand::Colours},
    {"NUMLOCK", MenuCommand::NumLock},     {"MENU", MenuCommand::Text},
};

// The menu command a line is, with its value; None for any other line.
MenuCommand MenuCommandOf(const std::string& line, std::string& value) {
  for (const MenuKeyword& known : MenuKeywords) {
    if (Directive(line, known.keyword, value)) return known.command;
  }
  return MenuCommand::None;
}

// The lines of a menu block that are the menu itself.
bool IsMenuDefinition(MenuCommand command) {
  return command == MenuCommand::Item || command == MenuCommand::Submenu ||
         command == MenuCommand::Default;
}

constexpr const char* MenuColoursFinding =
    "the colours of a menu; the files a run writes have none";

bool IsConfigComment(const std::string& line) {
  const std::string trimmed = TrimLeft(line);
  return (!trimmed.empty() && trimmed.front() == ';') || FirstWord(trimmed) == "REM";
}

// One entry a menu shows: an item, or a submenu by its block's name.
struct MenuEntry {
  int item = -1;  // -1: a submenu
  std::string name;
};

struct MenuLevel {
  std::string name;
  std::vector<MenuEntry> entries;
  std::string defaultName;  // "" when the menu names none
};

struct MenuWalk {
  const std::vector<std::string>& lines;
  const BlockFile& file;
  BootMenu& menu;
  std::vector<MenuLevel> levels;
};

bool IsMenuBlock(const BootMenu& menu, const std::string& name) {
  return std::find(menu.menuBlocks.begin(), menu.menuBlocks.end(), name) != menu.menuBlocks.end();
}

// DOS shows this many entries of a menu.
constexpr std::size_t ShownEntries = 9;

void WalkMenu(MenuWalk& walk, const std::string& name) {
  walk.menu.menuBlocks.push_back(name);
  const std::size_t level = walk.levels.size();
  walk.levels.push_back({name, {}, {}});
  std::size_t shown = 0;
  bool defaultNamed = false;
  for (const Block& block : walk.file.blocks) {
    if (block.name != name) continue;
    for (const std::size_t index : block.lines) {
      std::string value, target, text;
      const MenuCommand command = MenuCommandOf(walk.lines[index], value);
      const bool isItem = command == MenuCommand::Item;
      const bool isSubmenu = command == MenuCommand::Submenu;
      if (!isItem && !isSubmenu) {
        if (command == MenuCommand::Default && !defaultNamed) {
          SplitAtComma(value, target, text);
          walk.levels[level].defaultName = UpperText(target);
          defaultNamed = true;
        }
        continue;
      }
      SplitAtComma(value, target, text);
      const std::string key = UpperText(target);
      if (key.empty()) continue;
      if (!BlockExists(walk.file, key)) {
        walk.menu.findings.push_back(
            {index + 1, "there is no block [" + key + "], so DOS does not show this item", false});
        continue;
      }
      if (++shown == ShownEntries + 1) {
        walk.menu.findings.push_back({index + 1,
                                      "DOS shows the first nine entries of a menu: this one and "
                                      "those after it are kept as options all the same",
                                      false});
      }
      if (isSubmenu) {
        if (IsMenuBlock(walk.menu, key)) {
          walk.menu.findings.push_back({index + 1, "a submenu reached before: left out", false});
          continue;
        }
        // A submenu that shows nothing leads nowhere: it is no entry.
        const std::size_t sublevel = walk.levels.size();
        WalkMenu(walk, key);
        if (!walk.levels[sublevel].entries.empty()) walk.levels[level].entries.push_back({-1, key});
        continue;
      }
      if (walk.menu.items.size() >= MostMenuItems) {
        walk.menu.findings.push_back(
            {index + 1, "a menu of more than 26 items: this one gets no option letter", true});
        continue;
      }
      walk.levels[level].entries.push_back({static_cast<int>(walk.menu.items.size()), key});
      walk.menu.items.push_back({text.empty() ? target : text, key, target, index + 1});
    }
  }
}

// The item a hands-off start ends in: the menu's default entry (its first
// when it names none of its own), and through a submenu, that one's.
int DefaultItemOf(const MenuWalk& walk, const std::string& name) {
  for (const MenuLevel& level : walk.levels) {
    if (level.name != name || level.entries.empty()) continue;
    const MenuEntry* chosen = &level.entries.front();
    for (const MenuEntry& entry : level.entries) {
      if (entry.name == level.defaultName) {
        chosen = &entry;
        break;
      }
    }
    return chosen->item >= 0 ? chosen->item : DefaultItemOf(walk, chosen->name);
  }
  return 0;
}

// ---- The digit lines ----------------------------------------------------------

// "12?DEVICE=X": the digits before the "?" and the text after it.
bool DigitPrefix(const std::string& line, std::string& digits, std::string& text) {
  const std::string trimmed = TrimLeft(line);
  std::size_t end = 0;
  while (end < trimmed.size() && IsDigit(trimmed[end])) ++end;
  if (end == 0 || end >= trimmed.size() || trimmed[end] != '?') return false;
  digits = trimmed.substr(0, end);
  text = trimmed.substr(end + 1);
  return true;
}

// "MENU 2 - Safe mode": the digit and the text after it.
bool MenuLine(const std::string& line, char& digit, std::string& text) {
  const std::string trimmed = TrimLeft(line);
  if (FirstWord(trimmed) != "MENU") return false;
  std::string rest = TrimLeft(trimmed.substr(4));
  if (!rest.empty() && rest.front() == '=') rest = TrimLeft(rest.substr(1));
  digit = '\0';
  if (!rest.empty() && IsDigit(rest.front()) && (rest.size() == 1 || !IsDigit(rest[1]))) {
    digit = rest.front();
    std::size_t at = 1;
    while (at < rest.size() &&
           (IsBlank(rest[at]) || rest[at] == '-' || rest[at] == '.' || rest[at] == ')' ||
            rest[at] == ':' || rest[at] == ']' || rest[at] == '=')) {
      ++at;
    }
    text = Trim(rest.substr(at));
  }
  return true;
}

// A line without the "!" that carries it out without asking at a
// step-by-step start.
std::string WithoutBang(const std::string& line) {
  const std::string trimmed = TrimLeft(line);
  return !trimmed.empty() && trimmed.front() == '!' ? trimmed.substr(1) : trimmed;
}

// The kernel offers choice 0 and each digit a "12?" line uses; a
// MENUDEFAULT= digit is chosen by a hands-off start even where no line
// uses it. A file without such a line shows no menu.
void ReadDigitMenu(const std::vector<std::string>& lines, BootMenu& menu) {
  bool used[10] = {};
  std::string texts[10];
  std::size_t textLines[10] = {};
  int defaultDigit = 0;
  std::size_t defaultLine = 0;
  bool any = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string digits, text, value;
    char digit = '\0';
    if (DigitPrefix(lines[i], digits, text)) {
      for (const char d : digits) used[d - '0'] = true;
      any = true;
    } else if (MenuLine(WithoutBang(lines[i]), digit, text)) {
      if (digit == '\0' || textLines[digit - '0'] != 0) continue;
      texts[digit - '0'] = text;
      textLines[digit - '0'] = i + 1;
    } else if (MenuCommandOf(WithoutBang(lines[i]), value) == MenuCommand::Default) {
      if (!value.empty() && IsDigit(value.front())) {
        defaultDigit = value.front() - '0';
        defaultLine = i + 1;
      }
    }
  }
  if (!any) return;
  menu.kind = MenuKind::Digits;
  menu.zeroWithoutOption = !used[0];
  menu.zeroText = texts[0].empty() ? "Choice 0" : texts[0];
  menu.defaultItem = EveryOptionOff;
  for (int d = 0; d < 10; ++d) {
    const bool isDefault = d == defaultDigit && d != 0;
    if (!used[d] && !isDefault) continue;
    if (isDefault && !used[d]) {
      menu.findings.push_back({defaultLine,
                               "no line uses the default choice; DOS starts with it all the same, "
                               "so it is an option that only sets CONFIG",
                               false});
    }
    const std::string digit(1, static_cast<char>('0' + d));
    if (d == defaultDigit) menu.defaultItem = static_cast<int>(menu.items.size());
    menu.items.push_back(
        {texts[d].empty() ? "Choice " + digit : texts[d], digit, digit, textLines[d]});
  }
}

// ---- Template lines -----------------------------------------------------------

// A line of the template to be: its text, and the starts that carry it out.
struct Entry {
  std::uint32_t mask = 0;  // bit i: item i; EveryOptionOffBit
  std::string text;
  std::size_t line = 0;  // of the start-up file, 1 first; 0 for a line of the import's own
  bool ends = false;  // nothing after it is carried out where it is: a ".BAT" there stops nothing
  bool comment = false;  // DOS neither carries it out nor shows it
};

std::uint32_t AllItems(std::size_t count) {
  return count >= 31 ? ~EveryOptionOffBit : (1u << count) - 1;
}

constexpr std::uint32_t Always = ~0u;

// The starts a mask can tell apart under the menu (without one, the only
// start there is).
std::uint32_t Starts(const BootMenu& menu) {
  if (menu.items.empty() && !menu.zeroWithoutOption) return Always;
  return AllItems(menu.items.size()) | (menu.zeroWithoutOption ? EveryOptionOffBit : 0);
}

// The lines that keep working only as they are: the other menu commands a
// CONFIG.SYS can hold, and the questions asked at start-up.
std::string ConfigLineProblem(const std::string& line) {
  const std::string trimmed = TrimLeft(line);
  const std::string word = FirstWord(trimmed);
  if (word == "SWITCH" || word == "GOTO" || word == "GOSUB" || word == "RETURN") {
    return word + " is a menu command that is not turned into options";
  }
  if (trimmed.find("?\"") != std::string::npos) {
    return "a question asked at start-up is not turned into an option";
  }
  if (word.find('?') != std::string::npos) {
    return "a line confirmed at start-up is not turned into an option";
  }
  return "";
}

void AddConfigEntry(std::vector<Entry>& entries, std::vector<ImportFinding>& findings,
                    const std::string& line, std::size_t index, std::uint32_t mask) {
  const std::string problem = ConfigLineProblem(line);
  if (!problem.empty()) findings.push_back({index + 1, problem + "; kept as it is", true});
  entries.push_back({mask, line, index + 1, false, IsConfigComment(line)});
}

bool IsShellLine(const std::string& text) {
  const std::string word = FirstWord(TrimLeft(WithoutBang(text)));
  return word == "SHELL" || word == "SHELLHIGH";
}

// DOS starts the shell of the last SHELL= line it carried out, after all
// the others, wherever that line stands: where one names a batch file, the
// SHELL= lines go last, each for the starts it is the last one of, so that
// a run stops after them only.
void ShellLinesLast(std::vector<Entry>& entries, std::uint32_t starts,
                    std::vector<ImportFinding>& findings) {
  const bool any = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
    return !entry.comment && IsShellLine(entry.text) && StopsTemplate(entry.text);
  });
  if (!any) return;
  std::vector<Entry> others, shells;
  std::size_t lastOther = 0;  // of the start-up file
  for (const Entry& entry : entries) {
    const bool shell = !entry.comment && IsShellLine(entry.text);
    (shell ? shells : others).push_back(entry);
    if (!shell) lastOther = std::max(lastOther, entry.line);
  }
  std::uint32_t later = 0;
  for (std::size_t i = shells.size(); i-- > 0;) {
    const std::uint32_t mask = shells[i].mask;
    shells[i].mask &= ~later;
    shells[i].ends = true;
    later |= mask;
  }
  // Disjoint, they may stand in any order: those that name a batch file last.
  std::stable_partition(shells.begin(), shells.end(),
                        [](const Entry& shell) { return !StopsTemplate(shell.text); });
  for (const Entry& shell : shells) {
    if ((shell.mask & starts) == 0) continue;
    if (shell.line < lastOther) {
      findings.push_back({shell.line,
                          "written last (DOS starts the shell after every other line), so that "
                          "the lines after it are still read",
                          false});
    }
    others.push_back(shell);
  }
  entries = others;
}

// Where a batch line can be cut (or, with inserting, have a "%NAME%" put
// in) without changing what it expands ("%%", "%1", "%NAME%"): true at the
// places before text[at] (and at its end) that lie inside none of them,
// and for inserting, after no "%" left alone (which the new one would end).
std::vector<bool> FreePlaces(const std::string& text, bool inserting) {
  std::vector<bool> free(text.size() + 1, true);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    std::size_t last = i + 1;
    if (i + 1 < text.size() && text[i + 1] != '%' && !IsDigit(text[i + 1])) {
      last = text.find('%', i + 1);
      if (last == std::string::npos) {
        if (inserting)
          std::fill(free.begin() + static_cast<std::ptrdiff_t>(i) + 1, free.end(), false);
        break;
      }
    }
    for (std::size_t at = i + 1; at <= last && at < free.size(); ++at) free[at] = false;
    i = last + 1;
  }
  return free;
}

// Each ".BAT" of a batch line as ".B" EmptyVariable "AT": false where one
// stands inside an expansion.
bool BatWithEmptyVariable(std::string& text) {
  const std::vector<bool> free = FreePlaces(text, true);
  std::vector<std::size_t> places;
  for (std::size_t at = text.find(TemplateStopText); at != std::string::npos;
       at = text.find(TemplateStopText, at + 1)) {
    if (!free[at + 2]) return false;
    places.push_back(at + 2);
  }
  for (std::size_t i = places.size(); i-- > 0;) text.insert(places[i], EmptyVariable);
  return true;
}

void LowerBat(std::string& text) {
  for (std::size_t at = text.find(TemplateStopText); at != std::string::npos;
       at = text.find(TemplateStopText, at)) {
    text.replace(at, TemplateStopText.size(), ".bat");
  }
}

// "SET NAME=VALUE" or "PATH VALUE" of a batch file as lines of at most room
// characters that set the same: the first part, then "%NAME%" and each next
// part. False when it cannot be cut so.
bool SplitSetting(const std::string& text, std::size_t room, std::vector<std::string>& pieces) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == '@') ++at;
  std::size_t end = at;
  while (end < text.size() && !IsBlank(text[end]) && text[end] != '=') ++end;
  const std::string word = UpperText(text.substr(at, end - at));
  std::string head, again;
  if (word == "SET" && end < text.size() && IsBlank(text[end])) {
    std::size_t name = end;
    while (name < text.size() && IsBlank(text[name])) ++name;
    const std::size_t equals = text.find('=', name);
    if (equals == std::string::npos || equals == name) return false;
    const std::string variable = text.substr(name, equals - name);
    if (variable.find_first_of(" \t%") != std::string::npos) return false;
    head = text.substr(0, equals + 1);
    again = head + "%" + variable + "%";
  } else if (word == "PATH" && end < text.size()) {
    std::size_t value = end;
    while (value < text.size() && (IsBlank(text[value]) || text[value] == '=')) ++value;
    head = text.substr(0, value);
    again = head + "%PATH%";
  } else {
    return false;
  }
  const std::string value = text.substr(head.size());
  const std::vector<bool> free = FreePlaces(value, false);
  std::size_t from = 0;
  while (from < value.size()) {
    const std::string& lead = pieces.empty() ? head : again;
    if (lead.size() >= room) return false;
    std::size_t to = std::min(value.size(), from + room - lead.size());
    while (to > from && !free[to]) --to;
    if (to == from) return false;
    pieces.push_back(lead + value.substr(from, to - from));
    from = to;
  }
  return pieces.size() > 1;
}

// Turns the entries into template lines that a run writes as DOS carried
// them out, keeping the generator's own rules from changing that, or
// reporting what they change.
void Finish(const std::vector<Entry>& given, const BootMenu& menu, bool batch,
            ImportedTemplate& out) {
  const std::uint32_t starts = Starts(menu);
  // Side by side, one line for other items (an include= of the block just
  // before it, say) is one line for both.
  std::vector<Entry> entries;
  for (const Entry& entry : given) {
    if (TrimLeft(entry.text).empty() || (entry.mask & starts) == 0) continue;
    if (!entries.empty() && (entries.back().mask & entry.mask & starts) == 0 &&
        TrimLeft(entries.back().text) == TrimLeft(entry.text)) {
      entries.back().mask |= entry.mask;
      continue;
    }
    entries.push_back(entry);
  }
  if (!batch) ShellLinesLast(entries, starts, out.findings);
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const Entry& entry) { return (entry.mask & starts) == 0; }),
                entries.end());

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    std::string text = TrimLeft(entry.text);
    const std::string condition = ConditionOf(entry.mask, menu);
    const std::size_t room = LineCapacity - condition.size() - 1;
    // A run reads no template line after a written one that holds ".BAT"
    // (also the next part of a line written as parts).
    const bool linesAfter = i + 1 < entries.size() || text.size() > room;
    if (linesAfter && !entry.ends && StopsTemplate(text)) {
      if (entry.comment || (batch && text.front() == ':')) {
        LowerBat(text);
        out.findings.push_back(
            {entry.line, "a comment written with \".bat\", so that the lines after it are read",
             false});
      } else if (batch && BatWithEmptyVariable(text)) {
        out.findings.push_back({entry.line,
                                std::string("\".BAT\" written as \".B") + EmptyVariable +
                                    "AT\", the same to DOS, so that the lines after it are read",
                                false});
      } else {
        LowerBat(text);
        out.findings.push_back(
            {entry.line,
             "written with \".bat\", so that the lines after it are read; DOS sees it changed",
             true});
      }
    }
    if (text.find('\t') != std::string::npos) {
      out.findings.push_back({entry.line, "a run writes each tab as a blank", !entry.comment});
    }
    std::vector<std::string> pieces;
    if (text.size() > room && batch && SplitSetting(text, room, pieces)) {
      out.findings.push_back({entry.line,
                              "line is " + std::to_string(text.size()) +
                                  " characters long; written as " + std::to_string(pieces.size()) +
                                  " lines that set the same",
                              false});
    } else {
      if (text.size() > room) {
        out.findings.push_back({entry.line,
                                "line is " + std::to_string(text.size()) +
                                    " characters long; a run writes its first " +
                                    std::to_string(room),
                                !entry.comment});
      }
      pieces.assign(1, text);
    }
    for (const std::string& piece : pieces) out.lines.push_back(condition + " " + piece);
  }
}

// ---- Batch files ----------------------------------------------------------------

enum class BatchKind { Empty, Normal, Comment, Label, Goto, GotoConfig, Transfer, Unsure };

struct BatchLine {
  BatchKind kind = BatchKind::Normal;
  std::string label;  // Label, Goto: the compared key
};

// Which shell runs the batch file: MS-DOS's passes over blanks after a
// label's colon (": NET" is the label NET); the FreeDOS shell does not, so
// there such a line is a label no jump finds.
enum class BatchShell { Dos, FreeDos };

BatchShell ShellOf(const BootMenu& menu) {
  return menu.kind == MenuKind::Digits ? BatchShell::FreeDos : BatchShell::Dos;
}

BatchLine ClassifyBatchLine(const std::string& line, BatchShell shell) {
  BatchLine classified;
  std::string trimmed = Trim(line);
  if (trimmed.empty()) {
    classified.kind = BatchKind::Empty;
    return classified;
  }
  if (trimmed.front() == ':') {
    // "::" starts a comment.
    const bool blank = trimmed.size() > 1 && IsBlank(trimmed[1]);
    if ((trimmed.size() > 1 && trimmed[1] == ':') || (blank && shell == BatchShell::FreeDos)) {
      classified.kind = BatchKind::Comment;
      return classified;
    }
    classified.kind = BatchKind::Label;
    const std::string name = TrimLeft(trimmed.substr(1));
    classified.label = LabelKey(name.substr(0, name.find_first_of(" \t")));
    return classified;
  }
  while (!trimmed.empty() && trimmed.front() == '@') trimmed = TrimLeft(trimmed.substr(1));
  std::size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end]) && trimmed[end] != ':') ++end;
  const std::string word = UpperText(trimmed.substr(0, end));
  if (word == "GOTO") {
    std::string target = TrimLeft(trimmed.substr(end));
    if (!target.empty() && target.front() == ':') target = target.substr(1);
    target = target.substr(0, target.find_first_of(" \t"));
    if (UpperText(target) == "%CONFIG%") {
      classified.kind = BatchKind::GotoConfig;
    } else if (target.find('%') != std::string::npos) {
      classified.kind = BatchKind::Unsure;
    } else {
      classified.kind = BatchKind::Goto;
      classified.label = LabelKey(target);
    }
    return classified;
  }
  // A jump taken only sometimes cannot be worked out before the start.
  // Built by appending: g++ takes " " + text for an overlapping copy.
  std::string upper = " ";
  upper += UpperText(trimmed);
  upper += ' ';
  if (upper.find(" GOTO ") != std::string::npos || upper.find(" GOTO:") != std::string::npos) {
    classified.kind = BatchKind::Unsure;
    return classified;
  }
  // Another batch file started without CALL never comes back.
  if (word.size() > 4 && word.compare(word.size() - 4, 4, ".BAT") == 0) {
    classified.kind = BatchKind::Transfer;
  }
  return classified;
}

// The lines passed through when CONFIG is value, in order (a jump to no
// label among them); false when the file jumps back (the sections cannot then be conditions), with
// the line.
bool CarriedOut(const std::vector<BatchLine>& lines, const std::string& value,
                std::vector<std::size_t>& done, std::size_t& badLine) {
  const std::string key = LabelKey(value);
  // A jump goes to the first label of its name.
  std::map<std::string, std::size_t> labels;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == BatchKind::Label) labels.emplace(lines[i].label, i);
  }
  std::size_t at = 0;
  while (at < lines.size()) {
    const BatchLine& line = lines[at];
    if (line.kind == BatchKind::Goto || line.kind == BatchKind::GotoConfig) {
      const std::string& wanted = line.kind == BatchKind::Goto ? line.label : key;
      const auto found = labels.find(wanted);
      const std::size_t target = found == labels.end() ? lines.size() : found->second;
      if (target == lines.size()) {
        // The shell says that no such label is there and ends the batch
        // file: the jump stays, to do the same where it leads nowhere.
        done.push_back(at);
        return true;
      }
      if (target < at) {
        badLine = at + 1;
        return false;
      }
      at = target + 1;
      continue;
    }
    if (line.kind == BatchKind::Normal || line.kind == BatchKind::Transfer ||
        line.kind == BatchKind::Comment) {
      done.push_back(at);
    }
    if (line.kind == BatchKind::Transfer) return true;
    ++at;
  }
  return true;
}

// "SET CONFIG=value" under the items that set CONFIG to value, one line a
// value, and for the start with every option off its own.
void ConfigSettings(const BootMenu& menu, const std::string& command, std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, std::uint32_t>> values;
  for (std::size_t item = 0; item < menu.items.size(); ++item) {
    const std::string& value = menu.items[item].configValue;
    auto found = std::find_if(values.begin(), values.end(),
                              [&](const auto& known) { return known.first == value; });
    if (found == values.end()) {
      values.push_back({value, 0});
      found = values.end() - 1;
    }
    found->second |= 1u << item;
  }
  if (menu.zeroWithoutOption) values.push_back({"0", EveryOptionOffBit});
  for (const auto& [value, mask] : values) entries.push_back({mask, command + value, 0});
}

}  // namespace

std::string LabelKey(const std::string& label) {
  return UpperText(label.substr(0, 8));
}

std::string LettersOf(std::uint32_t mask) {
  std::string letters;
  for (int i = 0; i < 26; ++i) {
    if ((mask >> i) & 1u) letters += static_cast<char>('A' + i);
  }
  return letters;
}

std::string ConditionOf(std::uint32_t mask, const BootMenu& menu) {
  const std::uint32_t items = AllItems(menu.items.size());
  if (!menu.zeroWithoutOption || (mask & EveryOptionOffBit) == 0) {
    return !menu.zeroWithoutOption && (mask & items) == items ? "" : LettersOf(mask & items);
  }
  std::string condition;
  for (std::size_t i = 0; i < menu.items.size() && i < 26; ++i) {
    if ((mask >> i) & 1u) continue;
    if (!condition.empty()) condition += '&';
    condition += static_cast<char>('a' + i);
  }
  return condition;
}

std::array<int, 10> SetItemsOf(const BootMenu& menu) {
  std::array<int, 10> sets;
  sets.fill(LeftAlone);
  if (menu.kind == MenuKind::Digits) {
    if (menu.zeroWithoutOption) sets[0] = EveryOptionOff;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      sets[static_cast<std::size_t>(menu.items[i].block.front() - '0')] = static_cast<int>(i);
    }
    return sets;
  }
  if (menu.items.empty()) return sets;
  sets[0] = menu.defaultItem;
  for (std::size_t i = 0; i < menu.items.size() && i + 1 < sets.size(); ++i) {
    sets[i + 1] = static_cast<int>(i);
  }
  return sets;
}

std::size_t DefaultSetOf(const BootMenu& menu) {
  if (menu.kind != MenuKind::Digits || menu.defaultItem < 0) return 0;
  return static_cast<std::size_t>(menu.items[menu.defaultItem].block.front() - '0');
}

BootMenu ReadBootMenu(const std::vector<std::string>& lines) {
  BootMenu menu;
  const BlockFile file = ReadBlocks(lines);
  if (BlockExists(file, "MENU")) {
    menu.kind = MenuKind::Blocks;
    MenuWalk walk{lines, file, menu, {}};
    WalkMenu(walk, "MENU");
    menu.defaultItem = DefaultItemOf(walk, "MENU");
    return menu;
  }
  ReadDigitMenu(lines, menu);
  return menu;
}

// More lines than a CONFIG.SYS could hold, carried out through include=.
constexpr std::size_t MostIncludedLines = 65536;

ImportedTemplate ImportConfigLines(const std::vector<std::string>& lines, const BootMenu& menu) {
  ImportedTemplate out;
  std::vector<Entry> entries;
  if (menu.kind == MenuKind::None) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      AddConfigEntry(entries, out.findings, lines[i], i, Always);
    }
  } else if (menu.kind == MenuKind::Digits) {
    // The kernel sets CONFIG to the digit chosen; the files a run writes
    // have no menu, so the template sets it.
    ConfigSettings(menu, "SET CONFIG=", entries);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string digits, text, value;
      const MenuCommand command = MenuCommandOf(WithoutBang(lines[i]), value);
      if (command == MenuCommand::Text || command == MenuCommand::Default) continue;
      if (command == MenuCommand::Colours) {
        out.findings.push_back({i + 1, MenuColoursFinding, false});
        continue;
      }
      if (!DigitPrefix(lines[i], digits, text)) {
        AddConfigEntry(entries, out.findings, lines[i], i, Always);
        continue;
      }
      std::uint32_t mask = 0;
      for (std::size_t item = 0; item < menu.items.size(); ++item) {
        if (digits.find(menu.items[item].block) != std::string::npos) mask |= 1u << item;
      }
      AddConfigEntry(entries, out.findings, text, i, mask);
    }
  } else {
    const BlockFile file = ReadBlocks(lines);
    // Every block of a name, in the file's order, with the blocks that
    // include= takes in where it stands, as the system carries them out.
    std::vector<std::string> including;
    const auto expand = [&](auto&& self, const Block& block, std::uint32_t mask) -> void {
      for (const std::size_t index : block.lines) {
        std::string value;
        if (!Directive(lines[index], "INCLUDE", value)) {
          AddConfigEntry(entries, out.findings, lines[index], index, mask);
          continue;
        }
        const std::string name = UpperText(value);
        if (std::find(including.begin(), including.end(), name) != including.end()) {
          out.findings.push_back({index + 1, "a block that includes itself: left out", false});
          continue;
        }
        // Blocks that each take in the next one twice grow without end.
        if (entries.size() > MostIncludedLines) {
          out.findings.push_back({index + 1,
                                  "more than " + std::to_string(MostIncludedLines) +
                                      " lines through include=: this one is left out",
                                  true});
          continue;
        }
        including.push_back(name);
        for (const Block& included : file.blocks) {
          if (included.name == name && !IsMenuBlock(menu, name)) self(self, included, mask);
        }
        including.pop_back();
      }
    };
    for (const std::size_t index : file.before) {
      AddConfigEntry(entries, out.findings, lines[index], index, Always);
    }
    for (const Block& block : file.blocks) {
      if (IsMenuBlock(menu, block.name)) {
        for (const std::size_t index : block.lines) {
          const std::string& line = lines[index];
          std::string value;
          const MenuCommand command = MenuCommandOf(line, value);
          if (IsMenuDefinition(command) || Trim(line).empty()) continue;
          if (command == MenuCommand::Colours) {
            out.findings.push_back({index + 1, MenuColoursFinding, false});
            continue;
          }
          if (command != MenuCommand::NumLock && !IsConfigComment(line)) {
            out.findings.push_back(
                {index + 1, "not a menu command, in a menu block; kept as always written", true});
          }
          entries.push_back({Always, line, index + 1, false, IsConfigComment(line)});
        }
        continue;
      }
      including.assign(1, block.name);
      if (block.name == "COMMON") {
        expand(expand, block, Always);
        continue;
      }
      std::uint32_t mask = 0;
      for (std::size_t item = 0; item < menu.items.size(); ++item) {
        if (menu.items[item].block == block.name) mask |= 1u << item;
      }
      if (mask == 0) {
        out.findings.push_back({block.header + 1,
                                "no menu item chooses this block, so its lines are left out here",
                                false});
        continue;
      }
      expand(expand, block, mask);
    }
  }
  Finish(entries, menu, false, out);
  return out;
}

ImportedTemplate ImportBatchLines(const std::vector<std::string>& lines, const BootMenu& menu) {
  ImportedTemplate out;
  std::vector<Entry> entries;
  // DOS sets CONFIG to the chosen block's name; the files a run writes have
  // no menu, so the template sets it (the digit form's is set in CONFIG.SYS).
  if (menu.kind == MenuKind::Blocks) ConfigSettings(menu, "@SET CONFIG=", entries);

  std::vector<BatchLine> classified;
  bool jumpsByConfig = false;
  std::size_t unsureLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    classified.push_back(ClassifyBatchLine(lines[i], ShellOf(menu)));
    jumpsByConfig = jumpsByConfig || classified.back().kind == BatchKind::GotoConfig;
    if (unsureLine == 0 && classified.back().kind == BatchKind::Unsure) unsureLine = i + 1;
  }
  // The starts a batch file can tell apart: each CONFIG value.
  std::vector<std::pair<std::string, std::uint32_t>> starts;
  for (std::size_t item = 0; item < menu.items.size(); ++item) {
    starts.push_back({menu.items[item].configValue, 1u << item});
  }
  if (menu.zeroWithoutOption) starts.push_back({"0", EveryOptionOffBit});
  std::vector<std::uint32_t> masks(lines.size(), 0);
  bool translated = !starts.empty() && jumpsByConfig && unsureLine == 0;
  if (!starts.empty() && jumpsByConfig && unsureLine != 0) {
    out.findings.push_back({unsureLine,
                            "a jump taken only sometimes: the sections stay as they are, and "
                            "CONFIG is set for them",
                            false});
  }
  for (std::size_t start = 0; translated && start < starts.size(); ++start) {
    std::vector<std::size_t> done;
    std::size_t badLine = 0;
    if (!CarriedOut(classified, starts[start].first, done, badLine)) {
      out.findings.push_back({badLine,
                              "a jump back: the sections stay as they are, and CONFIG is set "
                              "for them",
                              false});
      translated = false;
      break;
    }
    for (const std::size_t index : done) masks[index] |= starts[start].second;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const BatchKind kind = classified[i].kind;
    const bool comment = kind == BatchKind::Comment || kind == BatchKind::Label;
    if (!translated) {
      entries.push_back({Always, lines[i], i + 1, false, comment});
      continue;
    }
    const bool jump = kind == BatchKind::Goto || kind == BatchKind::GotoConfig;
    if (jump && masks[i] == 0) continue;  // every jump of it found its label
    if (!jump && kind != BatchKind::Normal && kind != BatchKind::Transfer &&
        kind != BatchKind::Comment) {
      continue;
    }
    if (masks[i] == 0) {
      out.findings.push_back({i + 1, "carried out for no menu item, so it is left out", false});
      continue;
    }
    entries.push_back({masks[i], lines[i], i + 1, false, comment});
  }
  out.sectionsTranslated = translated;
  Finish(entries, menu, true, out);
  return out;
}

}  // namespace quentaro
