/*
 * Reads the boot menu of a CONFIG.SYS and turns start-up files into template lines that depend on
 * the chosen item. ReadBootMenu comes first, as ImportConfigLines and ImportBatchLines both take
 * the menu it returns. Item i of that menu is bit i of a mask and letter 'A' + i in a condition,
 * so the order of the items must not change between the steps. Both imports gather Entry records,
 * text with a mask, and hand them to Finish, which makes the lines fit the generator's rules. What
 * cannot be translated is not an error: it is kept or left out, and a finding tells the user.
 */
#include "core/menu_import.h"

#include <algorithm>

#include "core/generator.h"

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

bool IsDigitChar(char c) {
  return c >= '0' && c <= '9';
}

// The first word of a line: up to a blank, a tab or "=".
std::string FirstWord(const std::string& trimmed) {
  std::size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end]) && trimmed[end] != '=') ++end;
  // Changing case keeps the length, so Directive can use the word's size as an offset into the
  // line.
  return UpperText(trimmed.substr(0, end));
}

// "keyword=value" or "keyword value": true with the value when the line's
// first word is the keyword.
bool Directive(const std::string& line, const char* keyword, std::string& value) {
  const std::string trimmed = TrimLeft(line);
  const std::string word = FirstWord(trimmed);
  // The word is in upper case, so keyword has to be as well. When they differ, value is left
  // alone.
  if (word != keyword) return false;
  // Skips blanks and one "=": "MENUITEM = WIN, Windows" gives "WIN, Windows". A second "=" would
  // stay in the value.
  std::size_t at = word.size();
  while (at < trimmed.size() && IsBlank(trimmed[at])) ++at;
  if (at < trimmed.size() && trimmed[at] == '=') ++at;
  value = Trim(trimmed.substr(at));
  return true;
}

// "name,text": the part before the comma and the part after it.
void SplitAtComma(const std::string& value, std::string& name, std::string& rest) {
  // Only the first comma divides: "WIN,Work, fast" gives "WIN" and "Work, fast". Without a comma
  // the whole value is the name.
  const std::size_t comma = value.find(',');
  name = Trim(value.substr(0, comma));
  rest = comma == std::string::npos ? "" : Trim(value.substr(comma + 1));
}

// ---- The blocks of a CONFIG.SYS ----------------------------------------------

struct Block {
  std::string name;  // upper case
  // Counted from 0, like the indexes in lines; findings add 1.
  std::size_t header = 0;
  std::vector<std::size_t> lines;  // indexes of the lines below the header
};

// Holds indexes, not text, so it is of use only with the lines it was read from. Blocks of the
// same name stay apart, in the file's order.
struct BlockFile {
  std::vector<std::size_t> before;  // lines before the first header
  std::vector<Block> blocks;
};

bool HeaderName(const std::string& line, std::string& name) {
  const std::string trimmed = TrimLeft(line);
  if (trimmed.empty() || trimmed.front() != '[') return false;
  // Without a "]" the rest of the line is the name; with one, what follows it is ignored. In "[
  // win ] x" close is 6, so five characters are taken and trimmed to "WIN".
  const std::size_t close = trimmed.find(']');
  name = UpperText(
      Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
  return true;
}

// Header lines go into neither list, so a template made from these blocks holds none of them.
// Blank lines are listed like others.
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

// Commands whose work the options take over. ImportConfigLines drops them from menu blocks and
// keeps the other lines there.
bool IsMenuDirective(const std::string& line) {
  std::string value;
  return Directive(line, "MENUITEM", value) || Directive(line, "SUBMENU", value) ||
         Directive(line, "MENUDEFAULT", value) || Directive(line, "MENUCOLOR", value) ||
         Directive(line, "NUMLOCK", value);
}

// What the recursive calls of WalkMenu share. The references have to outlive the walk, and file
// has to come from the same lines.
struct MenuWalk {
  const std::vector<std::string>& lines;
  const BlockFile& file;
  BootMenu& menu;
  // Block named by the first usable MENUDEFAULT of [MENU], in upper case. It is looked up after
  // the walk, since its item may stand further down.
  std::string defaultBlock;
};

bool IsMenuBlock(const BootMenu& menu, const std::string& name) {
  return std::find(menu.menuBlocks.begin(), menu.menuBlocks.end(), name) != menu.menuBlocks.end();
}

// Goes depth first: the items of a submenu take their places where its SUBMENU line stands. An
// item, a submenu of two and another item get the letters A, B and C, then D. All blocks of the
// given name are walked.
void WalkMenu(MenuWalk& walk, const std::string& name) {
  // Entered before the lines are read, so that a submenu leading back here is found by IsMenuBlock
  // and the recursion ends.
  walk.menu.menuBlocks.push_back(name);
  for (const Block& block : walk.file.blocks) {
    if (block.name != name) continue;
    for (const std::size_t index : block.lines) {
      std::string value, target, text;
      if (Directive(walk.lines[index], "MENUITEM", value)) {
        SplitAtComma(value, target, text);
        if (target.empty()) continue;
        // Past the limit there is no letter left, so the item is only reported. The walk goes on,
        // so that submenus further down are still known as menu blocks.
        if (walk.menu.items.size() >= MostMenuItems) {
          walk.menu.findings.push_back(
              {index + 1, "a menu of more than 26 items: this one gets no option letter", true});
          continue;
        }
        // The target is kept twice: in upper case to compare with block names, and as typed for
        // the value CONFIG gets. An item without text shows its target instead.
        walk.menu.items.push_back(
            {text.empty() ? target : text, UpperText(target), target, index + 1});
      } else if (Directive(walk.lines[index], "SUBMENU", value)) {
        SplitAtComma(value, target, text);
        const std::string submenu = UpperText(target);
        if (submenu.empty()) continue;
        if (IsMenuBlock(walk.menu, submenu)) {
          walk.menu.findings.push_back({index + 1, "a submenu reached before: left out", false});
          continue;
        }
        WalkMenu(walk, submenu);
      } else if (Directive(walk.lines[index], "MENUDEFAULT", value) && name == "MENU" &&
                 walk.defaultBlock.empty()) {
        // The part after the comma is not used. A MENUDEFAULT in a submenu does not get here, as
        // the options have one default for the whole menu.
        SplitAtComma(value, target, text);
        walk.defaultBlock = UpperText(target);
      }
    }
  }
}

// ---- The digit lines ----------------------------------------------------------

// "12?DEVICE=X": the digits before the "?" and the text after it.
bool DigitPrefix(const std::string& line, std::string& digits, std::string& text) {
  const std::string trimmed = TrimLeft(line);
  std::size_t end = 0;
  while (end < trimmed.size() && IsDigitChar(trimmed[end])) ++end;
  // Needs a digit and the "?" right behind the digits: "?DEVICE=X" and "12 ?DEVICE=X" are no digit
  // lines, and leave digits and text alone.
  if (end == 0 || end >= trimmed.size() || trimmed[end] != '?') return false;
  digits = trimmed.substr(0, end);
  text = trimmed.substr(end + 1);
  return true;
}

// "MENU 2 - Safe mode": the digit and the text after it.
bool MenuLine(const std::string& line, char& digit, std::string& text) {
  // True for a MENU line without a choice as well; digit is then '\0' and text is left alone.
  const std::string trimmed = TrimLeft(line);
  if (FirstWord(trimmed) != "MENU") return false;
  std::string rest = TrimLeft(trimmed.substr(4));
  if (!rest.empty() && rest.front() == '=') rest = TrimLeft(rest.substr(1));
  digit = '\0';
  // A number of two or more digits is not a choice: "MENU 2 - Safe mode" gives '2', "MENU 2024"
  // gives none. The size is tested first, so that rest[1] is not read past the end.
  if (!rest.empty() && IsDigitChar(rest.front()) && (rest.size() == 1 || !IsDigitChar(rest[1]))) {
    digit = rest.front();
    std::size_t at = 1;
    // Skips a whole run of separators, so "2) - Safe mode" gives "Safe mode".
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

// These lines describe the menu itself, so ImportConfigLines leaves them out of the template.
bool IsDigitMenuDirective(const std::string& line) {
  const std::string word = FirstWord(TrimLeft(WithoutBang(line)));
  return word == "MENU" || word == "MENUDEFAULT" || word == "MENUCOLOR";
}

// Gathers what is known of each digit first and makes the items after the last line, so they come
// in the order of the digits, wherever their lines stand. Without any digit or menu line the menu
// is left as it was.
void ReadDigitMenu(const std::vector<std::string>& lines, BootMenu& menu) {
  bool used[10] = {};
  std::string texts[10];
  // Line number of the digit's MENU line, from 1; 0 means none so far.
  std::size_t textLines[10] = {};
  char defaultDigit = '\0';
  bool any = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string digits, text, value;
    char digit = '\0';
    if (DigitPrefix(lines[i], digits, text)) {
      // Each digit is a choice of its own: "12?" marks 1 and 2, not twelve. A digit seen only in
      // such a prefix still becomes an item, named "Choice 1" for instance.
      for (const char d : digits) used[d - '0'] = true;
      any = true;
    } else if (MenuLine(WithoutBang(lines[i]), digit, text)) {
      any = true;
      // The first MENU line of a digit gives its text; later ones are passed over.
      if (digit == '\0' || textLines[digit - '0'] != 0) continue;
      used[digit - '0'] = true;
      texts[digit - '0'] = text;
      textLines[digit - '0'] = i + 1;
    } else if (Directive(WithoutBang(lines[i]), "MENUDEFAULT", value)) {
      any = true;
      // Reads the first character only, so "2,5" gives '2'. With several such lines the last
      // usable one counts.
      if (!value.empty() && IsDigitChar(value.front())) defaultDigit = value.front();
    }
  }
  if (!any) return;
  menu.kind = MenuKind::Digits;
  for (int d = 0; d < 10; ++d) {
    if (!used[d]) continue;
    const std::string digit(1, static_cast<char>('0' + d));
    // The default is kept as a place in items, not as a digit: with 1, 3 and 5 in use and 3 the
    // default it is 1. The size is the place of the item about to be added, so this has to come
    // before push_back.
    if (digit.front() == defaultDigit) menu.defaultItem = menu.items.size();
    menu.items.push_back(
        {texts[d].empty() ? "Choice " + digit : texts[d], digit, digit, textLines[d]});
  }
}

// ---- Template lines -----------------------------------------------------------

// A line of the template to be: its text, and the items that carry it out.
struct Entry {
  // When set, mask is not looked at.
  bool always = false;
  // Bit i stands for item i: 5 means items 0 and 2, letters A and C. Without always, 0 means that
  // no item wants the line.
  std::uint32_t mask = 0;
  std::string text;
  std::size_t line = 0;  // of the start-up file, 1 first; 0 for a line of the import's own
};

std::uint32_t AllItems(std::size_t count) {
  // Three items give 7. A shift by 32 or more is undefined for a 32-bit value, hence the separate
  // case.
  return count >= 32 ? ~0u : (1u << count) - 1;
}

// The lines that keep working only as they are: the other menu commands a
// CONFIG.SYS can hold, and the questions asked at start-up.
std::string ConfigLineProblem(const std::string& line) {
  // An empty result means that there is nothing to report. The text is the first half of a
  // finding, which AddConfigEntry completes.
  const std::string trimmed = TrimLeft(line);
  const std::string word = FirstWord(trimmed);
  if (word == "SWITCH" || word == "GOTO" || word == "GOSUB" || word == "RETURN") {
    return word + " is a menu command that is not turned into options";
  }
  if (trimmed.find("?\"") != std::string::npos) {
    return "a question asked at start-up is not turned into an option";
  }
  // Looks at the first word only, so a "?" among the arguments, as in "DEVICE=X.SYS /?", does not
  // count.
  if (word.find('?') != std::string::npos) {
    return "a line confirmed at start-up is not turned into an option";
  }
  return "";
}

// A line with a problem is added all the same; the finding only warns. The text may lack its digit
// prefix, so index tells where it stood.
void AddConfigEntry(std::vector<Entry>& entries, std::vector<ImportFinding>& findings,
                    const std::string& line, std::size_t index, bool always, std::uint32_t mask) {
  const std::string problem = ConfigLineProblem(line);
  if (!problem.empty()) findings.push_back({index + 1, problem + "; kept as it is", true});
  entries.push_back({always, mask, line, index + 1});
}

// Turns the entries into template lines, keeping what the generator's own
// rules would change working, or reporting it.
void Finish(const std::vector<Entry>& blockEntries, std::size_t itemCount, ImportedTemplate& out) {
  const std::uint32_t all = AllItems(itemCount);
  // Side by side, one line for other items (an include= of the block just
  // before it, say) is one line for both.
  std::vector<Entry> entries;
  // Joins a line to the one just before it when the text is the same and no item is in both: masks
  // 1 and 2 become 3. With a shared item the line is carried out twice for it, and joining would
  // lose one of them.
  for (const Entry& entry : blockEntries) {
    if (!entries.empty() && !entry.always && !entries.back().always &&
        (entries.back().mask & entry.mask) == 0 &&
        TrimLeft(entries.back().text) == TrimLeft(entry.text)) {
      entries.back().mask |= entry.mask;
      continue;
    }
    entries.push_back(entry);
  }
  // Runs beside out.lines, one number for each line, so that the last loop can name the source of
  // a line it changes.
  std::vector<std::size_t> sources;
  for (const Entry& entry : entries) {
    const std::string text = TrimLeft(entry.text);
    if (text.empty()) continue;
    // Without this test the empty letters of mask 0 would make the line an always written one.
    if (!entry.always && entry.mask == 0) continue;
    // Empty stands for always. A mask of all items needs no letters either: with three items, 7
    // gives no condition.
    std::string condition = entry.always || entry.mask == all ? "" : LettersOf(entry.mask);
    if (text.find('\t') != std::string::npos) {
      out.findings.push_back({entry.line, "a run writes each tab as a blank", true});
    }
    // The 1 is the blank in front of an unconditional line, which counts towards LineCapacity, so
    // 127 characters of text fit. A longer text is cut in any case, and dropping the condition
    // leaves it the most room.
    if (text.size() + 1 > LineCapacity) {
      out.findings.push_back({entry.line,
                              "line is " + std::to_string(text.size()) + " characters long; a " +
                                  "run writes its first " + std::to_string(LineCapacity - 1) +
                                  (condition.empty() ? "" : ", always"),
                              true});
      condition.clear();
    } else if (condition.size() + 1 + text.size() > LineCapacity) {
      out.findings.push_back({entry.line,
                              "too long to be written after its condition \"" + condition +
                                  "\"; kept as always written",
                              true});
      // The text fits, but not together with its letters: 8 letters, a blank and 120 characters
      // make 129. The line is then written for the other items too, hence the warning.
      condition.clear();
    }
    // The leading blank is an empty condition; without it the first word of the text would be read
    // as the condition.
    out.lines.push_back((condition.empty() ? " " : condition + " ") + text);
    sources.push_back(entry.line);
  }
  // A run reads no template line after a written one that holds ".BAT";
  // DOS names do not care for case, so ".bat" keeps the lines after it.
  for (std::size_t i = 0; i + 1 < out.lines.size(); ++i) {
    // The last line is left alone, as no line follows that could be lost.
    std::string& line = out.lines[i];
    const std::size_t textStart = line.find(' ') + 1;
    bool changed = false;
    for (std::size_t at = line.find(".BAT", textStart); at != std::string::npos;
         at = line.find(".BAT", at)) {
      // The new text no longer matches, so the search can go on from the same place and finds the
      // next ".BAT" in the line.
      line.replace(at, 4, ".bat");
      changed = true;
    }
    if (changed) {
      out.findings.push_back(
          {sources[i], "written with \".bat\", so that the lines after it are still read", false});
    }
  }
}

// ---- Batch files ----------------------------------------------------------------

enum class BatchKind { Empty, Normal, Label, Goto, GotoConfig, Transfer, Unsure };

// What one line does to the flow of a batch file. Unsure is a jump whose target, or whether it is
// taken, is not known beforehand; one such line keeps the whole file from being translated.
struct BatchLine {
  BatchKind kind = BatchKind::Normal;
  std::string label;  // Label, Goto: the compared key
};

BatchLine ClassifyBatchLine(const std::string& line) {
  BatchLine classified;
  std::string trimmed = Trim(line);
  if (trimmed.empty()) {
    classified.kind = BatchKind::Empty;
    return classified;
  }
  if (trimmed.front() == ':') {
    classified.kind = BatchKind::Label;
    std::string name = trimmed.substr(1);
    name = name.substr(0, name.find_first_of(" \t"));
    // Labels and GOTO targets go through the same LabelKey, so CarriedOut can compare them
    // directly.
    classified.label = LabelKey(name);
    return classified;
  }
  while (!trimmed.empty() && trimmed.front() == '@') trimmed = TrimLeft(trimmed.substr(1));
  // A colon ends the word as well, so "GOTO:END" is read as GOTO with the target END.
  std::size_t end = 0;
  while (end < trimmed.size() && !IsBlank(trimmed[end]) && trimmed[end] != ':') ++end;
  const std::string word = UpperText(trimmed.substr(0, end));
  if (word == "GOTO") {
    std::string target = TrimLeft(trimmed.substr(end));
    if (!target.empty() && target.front() == ':') target = target.substr(1);
    target = target.substr(0, target.find_first_of(" \t"));
    // The value of CONFIG is known for each item, so this jump can be followed; a target with
    // another variable in it cannot.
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
  const std::string upper = " " + UpperText(trimmed) + " ";
  // The added blanks let GOTO be found at the very end of the line too. An ECHO text with that
  // word in it is taken for a jump as well, which costs the translation but loses no line.
  if (upper.find(" GOTO ") != std::string::npos || upper.find(" GOTO:") != std::string::npos) {
    classified.kind = BatchKind::Unsure;
    return classified;
  }
  // Another batch file started without CALL never comes back.
  if (word.size() > 4 && word.compare(word.size() - 4, 4, ".BAT") == 0) {
    // "CALL OTHER.BAT" has CALL as its word and so stays Normal.
    classified.kind = BatchKind::Transfer;
  }
  return classified;
}

// The lines carried out when CONFIG is value, in order; false when the
// file jumps back (the sections cannot then be conditions), with the line.
bool CarriedOut(const std::vector<BatchLine>& lines, const std::string& value,
                std::vector<std::size_t>& done, std::size_t& badLine) {
  // The value is cut the way labels are, or a long block name would not meet its label: WINDOWS95X
  // becomes WINDOWS9.
  const std::string key = LabelKey(value);
  std::size_t at = 0;
  while (at < lines.size()) {
    const BatchLine& line = lines[at];
    if (line.kind == BatchKind::Goto || line.kind == BatchKind::GotoConfig) {
      const std::string& wanted = line.kind == BatchKind::Goto ? line.label : key;
      // Searched from the top, so that the first label of a name is taken even when it stands
      // above the jump.
      std::size_t target = 0;
      while (target < lines.size() &&
             !(lines[target].kind == BatchKind::Label && lines[target].label == wanted)) {
        ++target;
      }
      if (target == lines.size()) return true;  // "Label not found" ends the batch file
      // Refusing to go back also makes the loop end, because at can only grow.
      if (target < at) {
        badLine = at + 1;
        return false;
      }
      at = target + 1;
      continue;
    }
    // Labels and blank lines are passed over without being listed. The caller does not come here
    // with a file that has Unsure lines.
    if (line.kind == BatchKind::Normal || line.kind == BatchKind::Transfer) done.push_back(at);
    if (line.kind == BatchKind::Transfer) return true;
    ++at;
  }
  return true;
}

}  // namespace

// Changes ASCII letters only, whatever the locale; other bytes, and the length, stay the same.
std::string UpperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Names that differ after the eighth character get the same key: SECTION01 and SECTION02 both
// become SECTION0.
std::string LabelKey(const std::string& label) {
  return UpperText(label.substr(0, 8));
}

// 5 gives "AC". Mask 0 gives an empty text, which in a template means always, so a caller has to
// deal with it before.
std::string LettersOf(std::uint32_t mask) {
  std::string letters;
  for (int i = 0; i < 26; ++i) {
    if ((mask >> i) & 1u) letters += static_cast<char>('A' + i);
  }
  return letters;
}

// Gives the item of each set, or -1 for a set without one; without items all ten are -1.
std::array<int, 10> SetItemsOf(const BootMenu& menu) {
  std::array<int, 10> sets;
  sets.fill(-1);
  if (menu.items.empty()) return sets;
  sets[0] = static_cast<int>(menu.defaultItem);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    // A digit menu keeps its digits as set numbers, a block menu counts its items from 1. Set 0
    // belongs to the default, so a choice 0 gets no set of its own: choices 0, 1 and 3 put item 1
    // in set 1 and item 2 in set 3. In a block menu the items from the tenth on get none.
    const std::size_t set = menu.kind == MenuKind::Digits
                                ? static_cast<std::size_t>(menu.items[i].block.front() - '0')
                                : i + 1;
    if (set >= 1 && set < sets.size()) sets[set] = static_cast<int>(i);
  }
  return sets;
}

// A [MENU] block decides: when there is one, digit lines are not looked for.
BootMenu ReadBootMenu(const std::vector<std::string>& lines) {
  BootMenu menu;
  const BlockFile file = ReadBlocks(lines);
  const bool hasMenuBlock = std::any_of(file.blocks.begin(), file.blocks.end(),
                                        [](const Block& block) { return block.name == "MENU"; });
  if (hasMenuBlock) {
    menu.kind = MenuKind::Blocks;
    MenuWalk walk{lines, file, menu, {}};
    WalkMenu(walk, "MENU");
    // The first item of the default block is taken. A block that no item names leaves defaultItem
    // as it was.
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      if (menu.items[i].block == walk.defaultBlock) {
        menu.defaultItem = i;
        break;
      }
    }
    return menu;
  }
  ReadDigitMenu(lines, menu);
  return menu;
}

// Has to be given the lines the menu was read from, since block names and digits are looked up in
// them again.
ImportedTemplate ImportConfigLines(const std::vector<std::string>& lines, const BootMenu& menu) {
  ImportedTemplate out;
  std::vector<Entry> entries;
  if (menu.kind == MenuKind::None) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      AddConfigEntry(entries, out.findings, lines[i], i, true, 0);
    }
  } else if (menu.kind == MenuKind::Digits) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      std::string digits, text;
      if (IsDigitMenuDirective(lines[i])) continue;
      if (!DigitPrefix(lines[i], digits, text)) {
        AddConfigEntry(entries, out.findings, lines[i], i, true, 0);
        continue;
      }
      std::uint32_t mask = 0;
      for (std::size_t item = 0; item < menu.items.size(); ++item) {
        // The block of a digit item is its one digit, so this asks whether the prefix holds it:
        // with items 1, 2 and 3, "13" gives mask 5.
        if (digits.find(menu.items[item].block) != std::string::npos) mask |= 1u << item;
      }
      AddConfigEntry(entries, out.findings, text, i, false, mask);
    }
  } else {
    const BlockFile file = ReadBlocks(lines);
    // Every block of a name, in the file's order, with the blocks that
    // include= takes in where it stands, as the system carries them out.
    std::vector<std::string> including;
    // Gets itself as its first argument, because a lambda cannot call itself by name. The
    // condition is handed on unchanged, so an included line follows the items of the block that
    // takes it in.
    const auto expand = [&](auto&& self, const Block& block, bool always,
                            std::uint32_t mask) -> void {
      for (const std::size_t index : block.lines) {
        std::string value;
        if (!Directive(lines[index], "INCLUDE", value)) {
          AddConfigEntry(entries, out.findings, lines[index], index, always, mask);
          continue;
        }
        const std::string name = UpperText(value);
        // Holds the blocks open at this moment, not all those seen: taking in a block twice in a
        // row is allowed, and only a circle is cut.
        if (std::find(including.begin(), including.end(), name) != including.end()) {
          out.findings.push_back({index + 1, "a block that includes itself: left out", false});
          continue;
        }
        including.push_back(name);
        for (const Block& included : file.blocks) {
          if (included.name == name && !IsMenuBlock(menu, name)) self(self, included, always, mask);
        }
        including.pop_back();
      }
    };
    // Lines above the first header belong to no block, so they hold for all items.
    for (const std::size_t index : file.before) {
      AddConfigEntry(entries, out.findings, lines[index], index, true, 0);
    }
    for (const Block& block : file.blocks) {
      if (IsMenuBlock(menu, block.name)) {
        for (const std::size_t index : block.lines) {
          if (IsMenuDirective(lines[index]) || Trim(lines[index]).empty()) continue;
          out.findings.push_back(
              {index + 1, "not a menu command, in a menu block; kept as always written", true});
          // Added without AddConfigEntry, so that the line gets this one warning and no second.
          entries.push_back({true, 0, lines[index], index + 1});
        }
        continue;
      }
      // The chain starts with the block itself, so that an include of its own name is caught at
      // once.
      including.assign(1, block.name);
      if (block.name == "COMMON") {
        expand(expand, block, true, 0);
        continue;
      }
      std::uint32_t mask = 0;
      for (std::size_t item = 0; item < menu.items.size(); ++item) {
        // Several items may name the same block; its lines then get the letters of them all.
        if (menu.items[item].block == block.name) mask |= 1u << item;
      }
      // The block's lines can still come in through an include= of another block.
      if (mask == 0) {
        out.findings.push_back({block.header + 1,
                                "no menu item chooses this block, so its lines are left out here",
                                false});
        continue;
      }
      expand(expand, block, false, mask);
    }
  }
  Finish(entries, menu.items.size(), out);
  return out;
}

ImportedTemplate ImportBatchLines(const std::vector<std::string>& lines, const BootMenu& menu) {
  ImportedTemplate out;
  std::vector<Entry> entries;
  // The system sets CONFIG to the chosen block's name; without the menu the
  // template sets it.
  std::vector<std::pair<std::string, std::uint32_t>> values;
  for (std::size_t item = 0; item < menu.items.size(); ++item) {
    // Items with the same value share one line: WIN, DOS and WIN give the masks 5 and 2, so WIN is
    // set under AC and DOS under B.
    const std::string& value = menu.items[item].configValue;
    auto found = std::find_if(values.begin(), values.end(),
                              [&](const auto& known) { return known.first == value; });
    if (found == values.end()) {
      values.push_back({value, 0});
      // Adding may move the elements, so the iterator is taken anew.
      found = values.end() - 1;
    }
    found->second |= 1u << item;
  }
  // These come first, so that CONFIG is set before any line of the batch file uses it. The "@"
  // keeps them off the screen, where no ECHO OFF has been carried out yet.
  for (const auto& [value, mask] : values)
    entries.push_back({false, mask, "@SET CONFIG=" + value, 0});

  std::vector<BatchLine> classified;
  bool jumpsByConfig = false;
  std::size_t unsureLine = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    classified.push_back(ClassifyBatchLine(lines[i]));
    jumpsByConfig = jumpsByConfig || classified.back().kind == BatchKind::GotoConfig;
    if (unsureLine == 0 && classified.back().kind == BatchKind::Unsure) unsureLine = i + 1;
  }
  std::vector<std::uint32_t> masks(lines.size(), 0);
  const bool withItems = !menu.items.empty();
  // Without a menu, without a GOTO %CONFIG%, or with an Unsure line, the file's own lines are all
  // kept as always written.
  bool translated = withItems && jumpsByConfig && unsureLine == 0;
  if (withItems && jumpsByConfig && unsureLine != 0) {
    out.findings.push_back({unsureLine,
                            "a jump taken only sometimes: the sections stay as they are, and "
                            "CONFIG is set for them",
                            false});
  }
  // Follows the file once for each item and marks the lines it reaches. With the items WIN and
  // DOS, a line under :WIN gets mask 1, one under :DOS gets 2, and one after the label where both
  // meet gets 3, which needs no condition.
  for (std::size_t item = 0; translated && item < menu.items.size(); ++item) {
    std::vector<std::size_t> done;
    std::size_t badLine = 0;
    if (!CarriedOut(classified, menu.items[item].configValue, done, badLine)) {
      out.findings.push_back({badLine,
                              "a jump back: the sections stay as they are, and CONFIG is set "
                              "for them",
                              false});
      // One item that jumps back is enough to give up for all, because the jumps and labels have
      // to stay together. The masks gathered so far are then not used.
      translated = false;
      break;
    }
    for (const std::size_t index : done) masks[index] |= 1u << item;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!translated) {
      entries.push_back({true, 0, lines[i], i + 1});
      continue;
    }
    const BatchKind kind = classified[i].kind;
    // What labels and jumps did is now in the masks, so they are left out of the template.
    if (kind != BatchKind::Normal && kind != BatchKind::Transfer) continue;
    if (masks[i] == 0) {
      out.findings.push_back({i + 1, "carried out for no menu item, so it is left out", false});
      continue;
    }
    entries.push_back({false, masks[i], lines[i], i + 1});
  }
  out.sectionsTranslated = translated;
  Finish(entries, menu.items.size(), out);
  return out;
}

}  // namespace quentaro
