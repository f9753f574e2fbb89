// Turns a template (CONFIG.OPT, AUTOEXEC.OPT, FDCONFIG.OPT, FDAUTO.OPT) into
// the start-up file of the same base name, in the root directory of the
// template's drive, keeping the lines whose option condition holds.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_store.h"
#include "platform/files.h"

namespace quentaro {

// The start-up files a run regenerates, in this order. The FreeDOS pair
// (read before the other two by that system) only where its templates are.
constexpr std::array<std::string_view, 4> StartupFiles = {"CONFIG.SYS", "AUTOEXEC.BAT",
                                                          "FDCONFIG.SYS", "FDAUTO.BAT"};

// Characters of a template line that are read; the rest of a longer line is lost.
constexpr std::size_t LineCapacity = 128;

// On (true) or off for each option letter A..Z.
using OptionStates = std::array<bool, OptionCount>;
OptionStates CurrentOptionStates();

// Evaluates a condition prefix (the characters before a line's first blank):
// terms folded strictly left to right, no precedence. A prefix that is not a
// sequence of well-formed terms is false, and wellFormed (when given) says so.
bool EvaluateCondition(std::string_view prefix, const OptionStates& states,
                       bool* wellFormed = nullptr);

// A written line whose text holds this (in capitals, anywhere) is the last
// line of the template that a run reads.
constexpr std::string_view TemplateStopText = ".BAT";
inline bool StopsTemplate(std::string_view text) {
  return text.find(TemplateStopText) != std::string_view::npos;
}

// What becomes of one template line as read (CR and LF already taken off).
struct LineDecision {
  std::string condition;  // the condition prefix; empty when the line is always written
  std::string text;      // what the line writes when it is written: no condition, no leading blanks
  bool written = false;  // the condition holds and there is text
  bool stops = false;    // written and contains ".BAT": the rest of the template is ignored
};

// The one place the line rules live: the cut after LineCapacity characters,
// tabs as blanks, the condition prefix, leading blanks and empty lines, and
// the ".BAT" stop. The line is cut and its tabs turned into blanks where it
// stands; text views the part of it that is written, and is valid while the
// line is left alone. No copy is made.
struct LineView {
  std::string_view condition;
  std::string_view text;
  bool written = false;
  bool stops = false;
};
LineView DecideLineInPlace(std::string& line, const OptionStates& states);

// The same decision with its own copy of the text.
LineDecision DecideLine(std::string line, const OptionStates& states);

// Receives each line to write; false when it could not be written.
using LineSink = std::function<bool(std::string_view line)>;

// Reads an open template to its end (a Ctrl+Z ends it) or to the ".BAT"
// stop, handing each written line to sink. False when reading or the sink
// failed, and the copy ended there.
bool CopyKeptLines(platform::TextFile& input, const OptionStates& states, const LineSink& sink);

// The template's name of a target: "CONFIG.SYS" gives "CONFIG.OPT".
std::string TemplateNameOf(std::string_view target);

// Where a target's template and output are: the template found along PATH
// (full DOS path) and the output in the root of the template's drive. False
// when there is no template.
bool LocateTemplate(std::string_view target, std::string& templatePath, std::string& outputPath);

// Tells the file layer which files a run will read, so that a drive that
// fetches its files fetches them together: the data file and each template
// found and, with startupFiles, the start-up file of each (which a run
// compares with what it writes).
void ExpectRunFiles(bool startupFiles);

// A start-up file as a run would write it, worked out in memory.
struct GeneratedFile {
  std::string templatePath;
  std::string outputPath;
  std::string text;  // the lines, each ending in CR LF
};

// Generates target without writing anything; false (nothing to show) when
// its template is missing or cannot be read. A template that is a device or
// a pipe is not read (it could wait for ever, or never end).
bool GenerateInMemory(std::string_view target, GeneratedFile& generated);

// What became of one start-up file.
enum class GenerationOutcome {
  Written,
  NoTemplate,          // none found: nothing to write, and no failure
  TemplateUnreadable,  // there, but not a file that can be read (a folder, a pipe) or not readable
  OutputNotWritten,    // the start-up file could not be made or written whole
};

struct GenerationResult {
  GenerationOutcome outcome = GenerationOutcome::NoTemplate;
  std::uint16_t code = 0;    // the DOS result code of the failure (0 when there is none)
  std::string templatePath;  // the template, or the folder in its place
  std::string outputPath;
};

// True when the start-up file it was to write is not as the options ask.
inline bool NotWritten(const GenerationResult& result) {
  return result.outcome == GenerationOutcome::TemplateUnreadable ||
         result.outcome == GenerationOutcome::OutputNotWritten;
}

// Regenerates the target (one of StartupFiles). Shows and reports nothing:
// the result says what happened, and whenever the start-up file was not
// written it is as it was before.
GenerationResult GenerateConfigFile(std::string_view target);

// What --import would make templates of where a run finds no template at
// all: the start-up files in the root of the current drive (full DOS
// paths); empty when a template is found or no start-up file is there.
std::vector<std::string> StartupFilesWithoutTemplates();

// The line that says so: "C:\CONFIG.SYS and C:\AUTOEXEC.BAT have no
// template: quentaro --import makes them", or "" when files is empty.
std::string ImportSuggestion(const std::vector<std::string>& files);

}  // namespace quentaro
