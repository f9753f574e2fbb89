// An oracle for tests of the import: a small interpreter of what DOS
// carries out at start-up. The configuration blocks of CONFIG.SYS under a
// menu choice ([common], include=, submenus), the digit lines of the other
// menu form, and the GOTO and label subset of a batch file.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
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

// What DOS carries out of a CONFIG.SYS when the block `chosen` is chosen
// from its menu ("" for a file without one): the lines before the first
// block, every [common] block and the chosen block, in the file's order,
// each include= replaced by the blocks of that name; menu blocks (the menu
// and its submenus) carry out nothing.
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
        block = Upper(Trimmed(trimmed.substr(1, trimmed.find(']') - 1)));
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
      block = Upper(Trimmed(trimmed.substr(1, trimmed.find(']') - 1)));
      inBlock = true;
      continue;
    }
    if (!inBlock || (!isMenu(block) && (block == "COMMON" || block == Upper(chosen)))) {
      carryOut(line, 0);
    }
  }
  return done;
}

// What the other menu form carries out for the choice `digit` ('\0': a
// file without digit lines): every line but the menu's own, a line "12?X"
// as X only for choice 1 or 2.
inline Lines DigitConfigLines(const Lines& file, char digit) {
  Lines done;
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
// characters match (none: the batch file ends), "%CONFIG%" is the value
// that "SET CONFIG=" gave it, and another batch file started without CALL
// ends this one.
inline Lines DosBatchLines(const Lines& file) {
  Lines done;
  std::string config;
  std::size_t at = 0;
  for (int steps = 0; at < file.size() && steps < 10000; ++steps) {
    std::string trimmed = Trimmed(file[at]);
    if (trimmed.empty() || trimmed.front() == ':') {
      ++at;
      continue;
    }
    std::string command = trimmed;
    while (!command.empty() && command.front() == '@') command = Trimmed(command.substr(1));
    const std::string word = Upper(command.substr(0, command.find_first_of(" \t")));
    if (word == "GOTO") {
      std::string target = Trimmed(command.substr(4));
      if (Upper(target).rfind("%CONFIG%", 0) == 0) target = config + target.substr(8);
      if (!target.empty() && target.front() == ':') target = target.substr(1);
      target = Upper(target.substr(0, target.find_first_of(" \t")).substr(0, 8));
      std::size_t label = 0;
      for (; label < file.size(); ++label) {
        const std::string other = Trimmed(file[label]);
        if (other.empty() || other.front() != ':') continue;
        const std::string name = other.substr(1, other.find_first_of(" \t") - 1);
        if (Upper(name.substr(0, 8)) == target) break;
      }
      if (label == file.size()) break;  // "Label not found"
      at = label + 1;
      continue;
    }
    if (Upper(command).rfind("SET CONFIG=", 0) == 0) config = command.substr(11);
    done.push_back(trimmed);
    if (word.size() > 4 && word.substr(word.size() - 4) == ".BAT") break;
    ++at;
  }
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
