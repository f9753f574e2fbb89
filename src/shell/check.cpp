#include "shell/check.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "core/generator.h"
#include "core/option_store.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "services/text.h"
#include "shell/commands.h"
#include "shell/run_files.h"

namespace quentaro {

namespace {

// Long enough to tell how long an overlong line is, short enough that a
// file without line ends cannot fill the memory.
constexpr std::size_t CheckedLineLength = 65536;

// Conditions over more letters than this are not judged as never or
// always holding (every combination of the letters is tried).
constexpr int MostLettersJudged = 12;

struct TemplateLines {
  std::vector<std::string> lines;  // what a run reads, line 1 first
  std::size_t markLine = 0;        // line of the Ctrl+Z that ends it, 0 when none
  std::size_t markColumn = 0;
  std::size_t firstUnread = 0;  // first and last line after the Ctrl+Z with text
  std::size_t lastUnread = 0;
};

bool HasText(const std::string& line) {
  return line.find_first_not_of(" \t") != std::string::npos;
}

// The lines as a run reads them and, past a Ctrl+Z, what it never reads.
bool ReadTemplate(const std::string& path, TemplateLines& read) {
  platform::TextFile input;
  platform::OpenTextForReading(input, path);
  if (platform::FetchIoResult() != 0) return false;
  bool ok = platform::ReadTextLinesToEnd(input, CheckedLineLength, read.lines) == 0;

  if (ok && platform::SkipEndOfFileMark(input)) {
    // A Ctrl+Z that cut a line short sits on that line; otherwise it starts
    // the next one. Either way what follows it begins on its line.
    const bool insideLine = input.stoppedAtEndMark;
    read.markLine = read.lines.size() + (insideLine ? 0 : 1);
    read.markColumn = insideLine ? read.lines.back().size() + 1 : 1;
    std::size_t number = read.markLine;
    for (;;) {
      const std::string piece = platform::ReadTextLine(input, CheckedLineLength);
      if (platform::FetchIoResult() != 0) {
        ok = false;
        break;
      }
      if (HasText(piece)) {
        if (read.firstUnread == 0) read.firstUnread = number;
        read.lastUnread = number;
      }
      if (!input.stoppedAtEndMark) ++number;
      if (platform::AtEndText(input) && !platform::SkipEndOfFileMark(input)) break;
    }
  }
  platform::CloseText(input);
  platform::FetchIoResult();
  return ok;
}

// The distinct letters a condition names, as indexes 0..25.
std::vector<int> LettersOf(const std::string& condition) {
  std::vector<int> letters;
  for (const char c : condition) {
    int index = -1;
    if (c >= 'A' && c <= 'Z') index = c - 'A';
    if (c >= 'a' && c <= 'z') index = c - 'a';
    if (index < 0) continue;
    bool seen = false;
    for (const int letter : letters) seen = seen || letter == index;
    if (!seen) letters.push_back(index);
  }
  return letters;
}

enum class Truth { Sometimes, Never, Always, NotJudged };

// Tries the condition under every combination of the letters it uses.
Truth JudgeCondition(const std::string& condition) {
  const std::vector<int> letters = LettersOf(condition);
  if (static_cast<int>(letters.size()) > MostLettersJudged) return Truth::NotJudged;
  bool holdsOnce = false;
  bool failsOnce = false;
  for (unsigned combination = 0; combination < (1u << letters.size()); ++combination) {
    OptionStates states{};
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      states[letters[bit]] = (combination >> bit) & 1u;
    }
    (EvaluateCondition(condition, states) ? holdsOnce : failsOnce) = true;
    if (holdsOnce && failsOnce) return Truth::Sometimes;
  }
  return holdsOnce ? Truth::Always : Truth::Never;
}

bool IsConnectorOrLetter(char c) {
  return c == '|' || c == '&' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A prefix with characters no condition has besides digits ("FILES=30",
// "@ECHO") is most likely a line meant to be always written.
bool LooksLikeAlwaysWritten(const LineDecision& decision) {
  if (decision.text.empty()) return true;
  for (const char c : decision.condition) {
    if (!IsConnectorOrLetter(c) && !IsDigit(c)) return true;
  }
  return false;
}

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + " to " + std::to_string(last);
}

// Where a finding is: a file by its DOS path, and ":line" or ":line:column"
// in it (or nothing).
struct Place {
  std::string path;
  std::string position;
};

Place At(const std::string& path, std::size_t line) {
  return {path, ":" + std::to_string(line)};
}

struct CheckState {
  explicit CheckState(std::ostream& stream) : out(stream) {}
  std::ostream& out;
  int status = CheckClean;
  bool used[OptionCount] = {};
  Place firstUse[OptionCount];  // where a letter is first used

  // A line that starts, as compilers write it, with the host path an editor
  // on the host opens and the position in it; the DOS path follows as the
  // program knows the file ("/srv/dos/c/CONFIG.OPT:3: note: C:\CONFIG.OPT:
  // ...").
  void Report(const Place& where, const std::string& severity, const std::string& text) {
    out << platform::EscapeControlBytes(platform::HostPathOf(where.path)) << where.position << ": "
        << severity << ": " << platform::EscapeControlBytes(where.path) << ": " << text << '\n';
    if (severity != "note") status = std::max(status, CheckFindings);
  }
};

const char* const WriteItAlways = "; start the line with a blank to write it always";

// Findings about the condition of one line; true when the line can be written.
bool CheckCondition(CheckState& check, const Place& where, const LineDecision& decision) {
  if (decision.condition.empty()) return !decision.text.empty();
  bool wellFormed = true;
  EvaluateCondition(decision.condition, OptionStates{}, &wellFormed);
  const std::string quoted = "\"" + decision.condition + "\"";
  if (!wellFormed) {
    check.Report(where, "error",
                 quoted +
                     " is not a condition of letters, \"|\" and \"&\", so this line is never "
                     "written" +
                     (LooksLikeAlwaysWritten(decision) ? WriteItAlways : ""));
    return false;
  }
  if (decision.text.empty()) {
    check.Report(where, "warning",
                 quoted +
                     " is taken as a condition with nothing after it, so this line is never "
                     "written" +
                     WriteItAlways);
    return false;
  }
  for (const int letter : LettersOf(decision.condition)) {
    if (!check.used[letter]) check.firstUse[letter] = where;
    check.used[letter] = true;
  }
  switch (JudgeCondition(decision.condition)) {
    case Truth::Never:
      check.Report(where, "warning",
                   "condition " + quoted + " never holds, so this line is never written");
      return false;
    case Truth::Always:
      check.Report(where, "warning",
                   "condition " + quoted + " always holds, so this line is always written");
      return true;
    default:
      return true;
  }
}

void CheckLines(CheckState& check, const std::string& path, const TemplateLines& read) {
  std::vector<LineDecision> decisions;
  for (const std::string& line : read.lines) decisions.push_back(DecideLine(line, OptionStates{}));
  // The last line that could write anything, for the ranges a ".BAT" line cuts off.
  std::size_t lastWithText = 0;
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    if (!decisions[i].text.empty()) lastWithText = i + 1;
  }

  for (std::size_t i = 0; i < read.lines.size(); ++i) {
    const std::size_t number = i + 1;
    const Place where = At(path, number);
    if (read.lines[i].size() > LineCapacity) {
      check.Report({path, where.position + ":" + std::to_string(LineCapacity + 1)}, "warning",
                   "line is " + std::to_string(read.lines[i].size()) +
                       " characters long; everything from column " +
                       std::to_string(LineCapacity + 1) + " on is cut");
    }
    const LineDecision& decision = decisions[i];
    // A tab at the start makes the line always written; inside it, a run
    // writes a blank for it, and one in the condition's place ends it.
    const std::string& raw = read.lines[i];
    const std::size_t tab = raw.find('\t', 1);
    if (tab != std::string::npos && tab < LineCapacity && !decision.text.empty()) {
      const bool endsCondition =
          raw.front() != ' ' && raw.front() != '\t' && raw.find(' ') > tab && tab + 1 < raw.size();
      check.Report({path, where.position + ":" + std::to_string(tab + 1)}, "warning",
                   endsCondition ? "a tab ends the condition \"" + raw.substr(0, tab) +
                                       "\" here, as a blank does; a run writes it as a blank"
                                 : "a tab inside the line: a run writes it as a blank");
    }
    const bool writable = CheckCondition(check, where, decision);
    if (writable && StopsTemplate(decision.text) && lastWithText > number) {
      const bool always =
          decision.condition.empty() || JudgeCondition(decision.condition) == Truth::Always;
      check.Report(where, "warning",
                   "this line contains \".BAT\", so " + LineRange(number + 1, lastWithText) +
                       " after it " + (lastWithText > number + 1 ? "are" : "is") + " never read" +
                       (always ? "" : " when \"" + decision.condition + "\" holds"));
    }
  }
  if (read.firstUnread != 0) {
    check.Report(
        {path, At(path, read.markLine).position + ":" + std::to_string(read.markColumn)}, "warning",
        "a Ctrl+Z ends the template here, so " + LineRange(read.firstUnread, read.lastUnread) +
            " after it " + (read.lastUnread > read.firstUnread ? "are" : "is") + " never read");
  }
}

void NoteDescriptions(CheckState& check, bool anyTemplate) {
  for (int i = 0; i < OptionCount; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    if (check.used[i] && OptionStore.options[i].description.Empty()) {
      check.Report(check.firstUse[i], "note", "option " + letter + " has no description");
    }
  }
  if (!anyTemplate) return;
  const std::string dataFile = platform::FullDosPath(DataFileName);
  for (int i = 0; i < OptionCount; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    const CountedString<29>& description = OptionStore.options[i].description;
    if (!check.used[i] && !description.Empty()) {
      check.Report({dataFile, ""}, "note",
                   "option " + letter + " (\"" + platform::HostTextOf(description.View()) +
                       "\") is not used by any template");
    }
  }
}

}  // namespace

int CheckTemplates(std::ostream& out) {
  CheckState check(out);
  bool anyTemplate = false;
  bool unreadable = false;
  for (const std::string_view target : StartupFiles) {
    std::string templatePath, outputPath;
    if (!LocateTemplate(target, templatePath, outputPath)) continue;
    anyTemplate = true;
    TemplateLines read;
    if (!ReadTemplate(templatePath, read)) {
      WriteReportLine(WithHostCause(templatePath + ": cannot be read"));
      unreadable = true;
      continue;
    }
    CheckLines(check, templatePath, read);
  }
  NoteDescriptions(check, anyTemplate);
  return unreadable ? CheckUnreadable : check.status;
}

int RunCheck(int, const char* const*) {
  ExpectRunFiles(false);
  if (!LoadStoreForReading()) return ShellTroubleStatus;
  SayWhenNoTemplateIsFound();
  return CheckTemplates(std::cout);
}

}  // namespace quentaro
