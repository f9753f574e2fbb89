// An oracle for tests of the import: a small interpreter of what DOS
// carries out at start-up. The configuration blocks of CONFIG.SYS under a
// menu choice ([common], include=, submenus), the digit lines of the other
// menu form, and the GOTO and label subset of a batch file.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quentaro::testing_support {

using Lines = std::vector<std::string>;

inline std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

inline std::string Trimmed(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = line.find_last_not_of(" \t");
  return line.substr(first, last - first + 1);
}

inline Lines SplitLines(const std::string& text) {
  Lines lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline std::string JoinCrLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The keyword of "keyword=value" in upper case, and the value.
inline std::string KeywordOf(const std::string& trimmed, std::string& value) {
  const std::size_t equals = trimmed.find('=');
  value = equals == std::string::npos ? "" : Trimmed(trimmed.substr(equals + 1));
  return Upper(Trimmed(trimmed.substr(0, equals)));
}

// The name of the block a "[name]" line starts, in upper case; "" for a
// line that starts none.
inline std::string BlockNameOf(const std::string& trimmed) {
  if (trimmed.empty() || trimmed.front() != '[') return "";
  return Upper(Trimmed(trimmed.substr(1, trimmed.find(']') - 1)));
}

// The menu DOS shows of a CONFIG.SYS with blocks, as the sets take it:
// each choice (the name CONFIG gets) in the order the menus show them, a
// submenu's choices where it stands; an item or submenu whose block does
// not exist is not shown, nor a submenu that shows nothing; the hands-off choice is the menu's own
// default (its first entry when it names none of its entries), through a submenu that one's
// default.
struct DosMenu {
  std::vector<std::string> choices;
  std::string defaultChoice;
};

inline DosMenu DosBlockMenu(const Lines& file) {
  std::map<std::string, Lines> blocks;
  std::string block;
  bool inBlock = false;
  for (const std::string& line : file) {
    const std::string trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      block = BlockNameOf(trimmed);
      blocks[block];
      inBlock = true;
    } else if (inBlock) {
      blocks[block].push_back(trimmed);
    }
  }
  DosMenu menu;
  std::vector<std::string> reached;
  // Returns the hands-off choice of the menu.
  std::function<std::string(const std::string&)> walk = [&](const std::string& name) {
    reached.push_back(name);
    std::vector<std::pair<std::string, std::string>> entries;  // key, choice ("" submenu)
    std::map<std::string, std::string> submenuDefaults;
    std::string named;
    bool hasDefault = false;
    for (const std::string& line : blocks[name]) {
      std::string value;
      const std::string keyword = KeywordOf(line, value);
      const std::string target = Trimmed(value.substr(0, value.find(',')));
      const std::string key = Upper(target);
      if (keyword == "MENUDEFAULT" && !hasDefault) {
        named = key;
        hasDefault = true;
      }
      if ((keyword != "MENUITEM" && keyword != "SUBMENU") || key.empty() || !blocks.count(key)) {
        continue;
      }
      if (keyword == "MENUITEM") {
        entries.push_back({key, target});
        menu.choices.push_back(target);
      } else if (std::find(reached.begin(), reached.end(), key) == reached.end()) {
        // A submenu that shows nothing leads nowhere.
        submenuDefaults[key] = walk(key);
        if (!submenuDefaults[key].empty()) entries.push_back({key, ""});
      }
    }
    if (entries.empty()) return std::string();
    auto chosen = entries.begin();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
      if (entry->first == named) {
        chosen = entry;
        break;
      }
    }
    return chosen->second.empty() ? submenuDefaults[chosen->first] : chosen->second;
  };
  menu.defaultChoice = walk("MENU");
  return menu;
}

// The choices the kernel offers of the digit form: 0 and every digit that
// a "12?" line uses; the hands-off one is the MENUDEFAULT= digit (the last
// one named), used or not, else 0.
inline DosMenu DosDigitMenu(const Lines& file) {
  DosMenu menu;
  bool offered[10] = {true};
  menu.defaultChoice = "0";
  for (const std::string& line : file) {
    std::string trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '!') trimmed = Trimmed(trimmed.substr(1));
    const std::size_t digits = trimmed.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && trimmed[digits] == '?') {
      for (std::size_t i = 0; i < digits; ++i) offered[trimmed[i] - '0'] = true;
    }
    std::string value;
    if (KeywordOf(trimmed, value) == "MENUDEFAULT" && !value.empty() && isdigit(value[0])) {
      menu.defaultChoice = value.substr(0, 1);
    }
  }
  for (int d = 0; d < 10; ++d) {
    if (offered[d]) menu.choices.push_back(std::string(1, static_cast<char>('0' + d)));
  }
  return menu;
}

// DOS starts the shell of the last SHELL= line after every other line: the
// lines in the order that shows, that one last.
inline Lines ShellLast(const Lines& lines) {
  Lines others;
  std::string shell;
  for (const std::string& line : lines) {
    const std::string word = Upper(line.substr(0, line.find_first_of(" \t=")));
    if (word == "SHELL" || word == "!SHELL") {
      shell = line;
    } else {
      others.push_back(line);
    }
  }
  if (!shell.empty()) others.push_back(shell);
  return others;
}

// What DOS carries out of a CONFIG.SYS when the block `chosen` is chosen
// from its menu ("" for a file without one): the lines before the first
// block, every [common] block and the chosen block, in the file's order,
// each include= replaced by the blocks of that name; of the menu blocks
// (the menu and its submenus) only NUMLOCK= and the comments.
inline Lines DosConfigLines(const Lines& file, const std::string& chosen) {
  std::vector<std::string> menus = {"MENU"};
  for (const std::string& line : file) {
    std::string value;
    if (KeywordOf(Trimmed(line), value) == "SUBMENU") {
      menus.push_back(Upper(Trimmed(value.substr(0, value.find(',')))));
    }
  }
  const auto isMenu = [&](const std::string& name) {
    return std::find(menus.begin(), menus.end(), name) != menus.end();
  };
  Lines done;
  std::function<void(const std::string&, int)> carryOutBlocks;
  const auto carryOut = [&](const std::string& line, int depth) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty()) return;
    std::string value;
    if (KeywordOf(trimmed, value) == "INCLUDE") {
      if (depth < 8) carryOutBlocks(Upper(value), depth + 1);
      return;
    }
    done.push_back(trimmed);
  };
  carryOutBlocks = [&](const std::string& name, int depth) {
    std::string block;
    for (const std::string& line : file) {
      const std::string trimmed = Trimmed(line);
      if (!trimmed.empty() && trimmed.front() == '[') {
        block = BlockNameOf(trimmed);
      } else if (block == name && !isMenu(block)) {
        carryOut(line, depth);
      }
    }
  };
  std::string block;
  bool inBlock = false;
  for (const std::string& line : file) {
    const std::string trimmed = Trimmed(line);
    if (!trimmed.empty() && trimmed.front() == '[') {
      block = BlockNameOf(trimmed);
      inBlock = true;
      continue;
    }
    if (!inBlock || (!isMenu(block) && (block == "COMMON" || block == Upper(chosen)))) {
      carryOut(line, 0);
    } else if (isMenu(block)) {
      // NUMLOCK= works in any block; comments stand where they are.
      std::string value;
      const std::string keyword = KeywordOf(trimmed, value);
      if (keyword == "NUMLOCK" || Upper(trimmed.substr(0, 4)) == "REM " ||
          (!trimmed.empty() && trimmed.front() == ';')) {
        carryOut(line, 0);
      }
    }
  }
  return done;
}

// What the other menu form carries out for the choice `digit` ('\0': a
// file without digit lines): every line but the menu's own, a line "12?X"
// as X only for choice 1 or 2; first "SET CONFIG=digit", as the kernel sets
// it.
inline Lines DigitConfigLines(const Lines& file, char digit) {
  Lines done;
  if (digit != '\0') done.push_back(std::string("SET CONFIG=") + digit);
  for (const std::string& line : file) {
    const std::string trimmed = Trimmed(line);
    if (trimmed.empty()) continue;
    const std::string command = trimmed.front() == '!' ? Trimmed(trimmed.substr(1)) : trimmed;
    const std::string word = Upper(command.substr(0, command.find_first_of(" \t=")));
    if (word == "MENU" || word == "MENUDEFAULT" || word == "MENUCOLOR") continue;
    const std::size_t digits = trimmed.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && trimmed[digits] == '?') {
      if (trimmed.substr(0, digits).find(digit) != std::string::npos) {
        done.push_back(Trimmed(trimmed.substr(digits + 1)));
      }
      continue;
    }
    done.push_back(trimmed);
  }
  return done;
}

// What a batch file carries out, with the GOTO and label subset: a label is
// passed over, GOTO goes on after the first label whose first eight
// characters match (none: the shell says so, and the batch file ends; the
// jump counts as carried out), and another batch file started without CALL
// ends this one.
// Each line is taken after its expansion: "%%" is "%", "%NAME%" the value
// SET gave it (nothing for a name never set).
inline std::string Expanded(const std::string& line,
                            const std::map<std::string, std::string>& set) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && (line[i + 1] == '%' || isdigit(line[i + 1]))) {
      out += line.substr(i, 2);
      ++i;
      continue;
    }
    const std::size_t end = line.find('%', i + 1);
    if (end == std::string::npos) {
      out += line.substr(i);
      break;
    }
    const auto found = set.find(Upper(line.substr(i + 1, end - i - 1)));
    if (found != set.end()) out += found->second;
    i = end;
  }
  return out;
}

// The variables SET gave values go to setOut where it is given. The
// FreeDOS shell (freeDos) takes a blank after a label's colon as part of
// the name, which no jump then finds; MS-DOS's passes over it.
inline Lines DosBatchLines(const Lines& file, std::map<std::string, std::string>* setOut = nullptr,
                           bool freeDos = false) {
  Lines done;
  std::map<std::string, std::string> variables;
  std::size_t at = 0;
  for (int steps = 0; at < file.size() && steps < 10000; ++steps) {
    std::string trimmed = Trimmed(file[at]);
    if (!trimmed.empty() && trimmed.front() != ':') trimmed = Expanded(trimmed, variables);
    if (trimmed.empty() || trimmed.front() == ':') {
      ++at;
      continue;
    }
    std::string command = trimmed;
    while (!command.empty() && command.front() == '@') command = Trimmed(command.substr(1));
    const std::string word = Upper(command.substr(0, command.find_first_of(" \t")));
    if (word == "GOTO") {
      std::string target = Trimmed(command.substr(4));
      if (!target.empty() && target.front() == ':') target = target.substr(1);
      target = Upper(target.substr(0, target.find_first_of(" \t")).substr(0, 8));
      std::size_t label = 0;
      for (; label < file.size(); ++label) {
        const std::string other = Trimmed(file[label]);
        if (other.empty() || other.front() != ':') continue;
        if (freeDos && other.size() > 1 && (other[1] == ' ' || other[1] == '\t')) continue;
        const std::string rest = Trimmed(other.substr(1));  // blanks may stand before the name
        const std::string name = rest.substr(0, rest.find_first_of(" \t"));
        if (Upper(name.substr(0, 8)) == target) break;
      }
      if (label == file.size()) {
        done.push_back(trimmed);  // the shell says the label is not there
        break;
      }
      at = label + 1;
      continue;
    }
    if (Upper(command).rfind("SET ", 0) == 0 && command.find('=') != std::string::npos) {
      const std::string name = Upper(Trimmed(command.substr(4, command.find('=') - 4)));
      variables[name] = command.substr(command.find('=') + 1);
    }
    done.push_back(trimmed);
    if (word.size() > 4 && word.substr(word.size() - 4) == ".BAT") break;
    ++at;
  }
  if (setOut != nullptr) *setOut = variables;
  return done;
}

// DOS names do not care for case: the import may write ".bat" for ".BAT".
inline Lines NamesInUpperCase(Lines lines) {
  for (std::string& line : lines) {
    for (std::size_t at = line.find(".bat"); at != std::string::npos; at = line.find(".bat", at)) {
      line.replace(at, 4, ".BAT");
    }
  }
  return lines;
}

}  // namespace quentaro::testing_support
