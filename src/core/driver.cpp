#include "core/driver.h"

#include <string>
#include <vector>

#include "core/editor.h"
#include "core/generator.h"
#include "core/option_store.h"
#include "core/reboot.h"
#include "errors/checked_file.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "help/help_viewer.h"
#include "platform/bios_keyboard.h"
#include "platform/files.h"
#include "platform/program.h"
#include "screen/display.h"
#include "services/probes.h"
#include "services/switches.h"
#include "services/text.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {

bool AutoSwitch = false;
bool RebootRequested = false;
bool RunAborted = false;

namespace {

char SetDigitOf(const CountedString<4>& word) {
  const char third = static_cast<char>(word.At(3));
  return IsDigit(third) ? third : '0';
}

void ApplyArgument(std::string_view argument) {
  // The working text starts as "**", so a one-character argument reads "*"
  // as its second character: 'A' toggles like 'A*'.
  CountedString<4> word = "**";
  word.Assign(UpperCase(argument).View().substr(0, 4));
  const char first = word.chars[0];
  const char second = word.chars[1];

  if (first >= 'A' && first <= 'Z') {
    if (second == '+') OptionOf(first).flag = 1;
    if (second == '-') OptionOf(first).flag = 0;
    if (second == '*') ToggleFlag(first);
    return;
  }
  if (first != '/') return;

  if (second == 'L') {
    LoadSetFlags(SetDigitOf(word));
  } else if (second == 'S') {
    SaveSetFlags(SetDigitOf(word));
  } else if (second == 'C') {
    ClearFlags();
  }
}

// Why a start-up file stands as it did: the DOS words, then the host's side
// of the failure, or where the host told nothing more (a file inside an
// image), what DOS can tell of the entry in its place.
std::string NotWrittenReason(const GenerationResult& result) {
  const std::string reason = ErrorMessageOf(result.code);
  const std::string cause = TakeHostCauseLine(result.code);
  if (!cause.empty()) return reason + "; " + cause;
  std::uint8_t attributes = 0;
  const bool there = platform::GetFileAttributes(result.outputPath, attributes);
  platform::FetchIoResult();
  if (result.code != platform::AccessDenied || !there) return reason;
  if ((attributes & platform::AttrDirectory) != 0) return reason + ": a folder has its name";
  if ((attributes & platform::AttrReadOnly) != 0) return reason + ": it is read-only";
  return reason;
}

void SayAtEnd(const std::string& line, bool interactive) {
  if (interactive) {
    WriteReportLineAtEnd(line);
  } else {
    WriteReportLine(line);
  }
}

// A start-up file left as it was gets one line that names it, on the drive
// and on the host, and says why: once the terminal is given back when the
// editor has it.
void ReportGeneration(const GenerationResult& result, bool interactive) {
  if (result.outcome == GenerationOutcome::TemplateUnreadable) {
    SayAtEnd(WithHostCause(result.outputPath + " was left as it was: its template " +
                           result.templatePath + " cannot be read (" + ErrorMessageOf(result.code) +
                           ")"),
             interactive);
  } else if (result.outcome == GenerationOutcome::OutputNotWritten) {
    SayAtEnd(result.outputPath + " (" + platform::HostPathOf(result.outputPath) +
                 ") was not written: " + NotWrittenReason(result),
             interactive);
  }
}

// The start-up files a run would regenerate (those with a template), for a
// line that names them.
std::vector<std::string> StartupFilesOfTemplates() {
  std::vector<std::string> names;
  for (const std::string_view target : StartupFiles) {
    std::string templatePath, outputPath;
    if (LocateTemplate(target, templatePath, outputPath)) names.push_back(outputPath);
  }
  return names;
}

// Saves the store, then regenerates every start-up file; false when any file
// the run was to write was not written. A store that was not saved leaves
// the start-up files as they were: what boots must be what the data file
// says.
bool SaveAndGenerate(bool interactive) {
  if (!SaveOptionStore()) {
    const std::vector<std::string> names = StartupFilesOfTemplates();
    if (!names.empty()) {
      SayAtEnd(InProse(names) +
                   (names.size() == 1 ? " was left as it was" : " were left as they were") +
                   ": the data file " + platform::FullDosPath(DataFileName) +
                   " was not saved, and what boots must be what it holds",
               interactive);
    }
    return false;
  }
  if (DataFileMade && platform::StandardErrorIsTerminal()) {
    // A run in the wrong folder would make one there without a word.
    WriteReportLineAtEnd("no data file was found; a new one was made: " +
                         platform::FullDosPath(DataFileName));
  }
  bool allWritten = true;
  for (const std::string_view target : StartupFiles) {
    const GenerationResult result = GenerateConfigFile(target);
    ReportGeneration(result, interactive);
    if (NotWritten(result)) allWritten = false;
  }
  // A drive with start-up files and no templates would make a data file and
  // nothing else, without a word.
  const std::string suggestion = ImportSuggestion(StartupFilesWithoutTemplates());
  if (!suggestion.empty()) SayAtEnd(suggestion, interactive);
  return allWritten;
}

void SayWaitingForAnotherRun(std::string_view dosName) {
  WriteReportLine("waiting for another run on " + platform::FullDosPath(dosName) + " to finish");
}

// The terminal's title while the editor runs: the program, and the drive
// that holds the data file as --where shows it ("quentaro - C: folder
// /srv/dos"), so that a window among others says which drive it edits.
std::string EditorTitle() {
  const std::string path = platform::FullDosPath(DataFileName);
  std::string title = "quentaro";
  for (const platform::MappedDrive& drive : platform::CurrentDriveMap().drives) {
    if (!path.empty() && drive.letter == path[0]) {
      title += std::string(" - ") + drive.letter + ": " + drive.source;
    }
  }
  return title;
}

}  // namespace

// The lock is taken without a word, as the editor's screen is still up;
// what is there now is compared with what the load read under it, so no
// other run's save comes between.
SaveAnswer RunEditorToItsEnd() {
  platform::SetTerminalTitle(EditorTitle());
  std::string_view message;
  for (;;) {
    RunEditor(message);
    if (RunAborted) return SaveAnswer::Write;  // nothing is written anyway
    platform::LockDataFile(DataFileName);
    const SaveAnswer answer = EditorSaveAnswer();
    if (answer != SaveAnswer::BackToEditor) return answer;
    platform::ReleaseDataFileLocks();
    message = " Nothing was saved ";
  }
}

// Runs on the same data file never interleave: the command-line mode and
// --import hold the lock from before the load to the end of the program. It
// is taken for the data file the load is about to find, and once more after
// the load for the one it found, should that lie in another folder (a file
// that the run this one waited for has made meanwhile).
void LoadOptionStoreUnderLock() {
  std::string name;
  FindDataFile(name);
  platform::LockDataFile(name, SayWaitingForAnotherRun);
  LastIoCode = 0;
  LoadOptionStore();
  platform::LockDataFile(DataFileName, SayWaitingForAnotherRun);
}

// Each module once, in an order where later ones can rely on earlier ones:
// the display setup reads the multitasker probes and the command tail, the
// windows override palette entries the screen set, and each exit hook goes in
// front of the ones registered before it.
void StartModules() {
  InitSystemServices();
  InitScreen();
  TakeOverCtrlBreak();
  InitWindows();
  InitMenus();
  InitHelp();
  InitErrorReporting();
}

void RunCommandLine() {
  RunAborted = false;
  const int count = ArgumentCount();
  for (int i = 1; i <= count; ++i) ApplyArgument(Argument(i));
}

void RunDriver() {
  StartModules();
  ClearOnExit = false;  // the last screen stays when the program ends

  AutoSwitch = SwitchPresent("/A");
  RebootRequested = SwitchPresent("/R");

  if (AutoSwitch) {
    const std::uint8_t shift = platform::Keyboard.GetShiftFlags();
    if ((shift & platform::ShiftCapsLock) == 0) platform::Halt(0);
    platform::Keyboard.SetShiftFlags(static_cast<std::uint8_t>(shift & ~platform::ShiftCapsLock));
  }

  SetHelpFile(HelpFileBaseName);

  const bool interactive = ArgumentCount() == 0 || AutoSwitch;
  if (interactive && !platform::HasTerminal()) {
    // Nothing has been read or written yet.
    WriteReportLine(
        "the option editor needs a terminal; give option arguments instead (see quentaro "
        "--help)");
    platform::Halt(1);
  }

  // The run reads the data file and the templates, and compares each
  // start-up file with what it writes. Only names are taken here: what the
  // files hold is read under the lock.
  ExpectRunFiles(true);
  SaveAnswer editorAnswer = SaveAnswer::Write;
  if (interactive) {
    LastIoCode = 0;
    LoadOptionStore();
    editorAnswer = RunEditorToItsEnd();
  } else {
    LoadOptionStoreUnderLock();
    // A data file that exists but could not be read whole has been reported;
    // saving now would write an empty or half-read store over it.
    if (DataFileLoadFailed) platform::Halt(1);
    RunCommandLine();
  }

  // Status 1 whenever a file the run was to write was not written, also
  // when the editor's question kept it from writing anything.
  bool allWritten = true;
  if (!RunAborted) {
    allWritten = editorAnswer == SaveAnswer::Write && SaveAndGenerate(interactive);
  }
  // The files are done: a restart (which may take its time) holds up no
  // other run.
  platform::ReleaseDataFileLocks();
  if (RebootRequested) RebootMachine();
  platform::Halt(allWritten ? 0 : 1);
}

}  // namespace quentaro
