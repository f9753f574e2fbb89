#include "shell/commands.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <dtl/dtl.hpp>
#include <nlohmann/json.hpp>

#include "core/driver.h"
#include "core/generator.h"
#include "shell/import.h"
#include "core/option_store.h"
#include "shell/check.h"
#include "errors/checked_file.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "help/help_viewer.h"
#include "platform/counted_string.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "platform/record_files.h"
#include "services/probes.h"

namespace quentaro {

namespace {

// Loads the store as a run does, but for reading only: these commands never
// write the data file, so one that may only be read (an installed drive)
// serves them. A failure has been reported on standard error by the I/O
// check already.
bool LoadStore() {
  LastIoCode = 0;
  LoadOptionStore(DataFileAccess::ReadOnly);
  return LastIoCode == 0;
}

std::string SetLetters(const OptionSet& set) {
  std::string letters;
  for (int i = 0; i < OptionCount; ++i) {
    if (set.flags[i] != 0) letters += static_cast<char>('A' + i);
  }
  return letters;
}

// Characters of UTF-8 text, for columns: bytes that continue a character
// take no room of their own.
std::size_t CharacterWidth(std::string_view text) {
  std::size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

void PrintListText() {
  std::cout << "Options:\n";
  for (int i = 0; i < OptionCount; ++i) {
    const OptionEntry& option = OptionStore.options[i];
    std::string line = std::string("  ") + static_cast<char>('A' + i) +
                       (option.flag != 0 ? "  on   " : "  off  ") +
                       platform::HostTextOf(option.description.View());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << '\n';
  }
  std::cout << "Sets:\n";
  for (int k = 0; k < SetCount; ++k) {
    const OptionSet& set = OptionStore.sets[k];
    std::string name = set.name.Empty() ? "unnamed" : platform::HostTextOf(set.name.View());
    // Names are padded by characters, not bytes, to keep the letters aligned.
    const std::size_t width = CharacterWidth(name);
    name.append(width < 20 ? 20 - width : 0, ' ');
    std::string line =
        std::string("  ") + static_cast<char>('0' + k) + "  " + name + "  " + SetLetters(set);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << '\n';
  }
}

void PrintListJson() {
  nlohmann::ordered_json list;
  list["dataFile"] = platform::FullDosPath(DataFileName);
  list["dataFileHostPath"] = platform::HostPathOf(DataFileName);
  list["options"] = nlohmann::ordered_json::array();
  for (int i = 0; i < OptionCount; ++i) {
    const OptionEntry& option = OptionStore.options[i];
    list["options"].push_back({{"letter", std::string(1, static_cast<char>('A' + i))},
                               {"on", option.flag != 0},
                               {"description", platform::HostTextOf(option.description.View())}});
  }
  list["sets"] = nlohmann::ordered_json::array();
  for (int k = 0; k < SetCount; ++k) {
    const OptionSet& set = OptionStore.sets[k];
    nlohmann::ordered_json letters = nlohmann::ordered_json::array();
    for (const char letter : SetLetters(set)) letters.push_back(std::string(1, letter));
    list["sets"].push_back({{"digit", std::string(1, static_cast<char>('0' + k))},
                            {"name", platform::HostTextOf(set.name.View())},
                            {"letters", letters}});
  }
  // Host names need not be UTF-8: such bytes show as U+FFFD rather than
  // ending the program.
  std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int RunList(int count, const char* const* arguments) {
  bool json = false;
  for (int i = 1; i < count; ++i) {
    if (std::string_view(arguments[i]) != "--json") {
      WriteReportLine(std::string("--list takes only --json, not ") + arguments[i]);
      return ShellTroubleStatus;
    }
    json = true;
  }
  if (!LoadStore()) return ShellTroubleStatus;
  if (json) {
    PrintListJson();
  } else {
    PrintListText();
  }
  return 0;
}

// The folders a template is looked for in, in order: the current directory,
// then each folder of the PATH as searched (its first 80 characters; an
// empty entry is the root of the current drive).
std::string SearchedFolders() {
  std::string folders = platform::CurrentDosDirectory();
  const CountedString<80> path = platform::GetEnvironment("PATH");
  const std::string_view list = path.View();
  if (list.empty()) return folders + " (PATH is empty)";
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = list.find(';', start);
    const std::string_view entry = list.substr(start, separator - start);
    const std::string folder = platform::FullDosPath(entry.empty() ? "\\" : entry);
    bool seen = false;
    for (const std::string& earlier : entries) seen = seen || earlier == folder;
    if (!seen) entries.push_back(folder);
    if (separator == std::string_view::npos) break;
    start = separator + 1;
  }
  folders += " or along PATH (";
  for (std::size_t i = 0; i < entries.size(); ++i) folders += (i > 0 ? ", " : "") + entries[i];
  return folders + ")";
}

// Run where no template is found, a shell command would print nothing and
// end well: it says on standard error that none was found, and where it
// looked.
void SayWhenNoTemplateIsFound() {
  std::string names;
  for (std::size_t i = 0; i < StartupFiles.size(); ++i) {
    std::string templatePath, outputPath;
    if (LocateTemplate(StartupFiles[i], templatePath, outputPath)) return;
    names += std::string(i == 0                         ? ""
                         : i + 1 == StartupFiles.size() ? " or "
                                                        : ", ") +
             TemplateNameOf(StartupFiles[i]);
  }
  WriteReportLine("no template (" + names + ") found in " + SearchedFolders());
}

// The start-up files a run would write after the arguments of the command
// tail were applied to the store in memory (readsStartupFiles: the caller
// reads the start-up files there now as well). False when a template that
// was found could not be read (reported on standard error).
bool GenerateAll(std::vector<GeneratedFile>& files, bool readsStartupFiles) {
  ExpectRunFiles(readsStartupFiles);
  if (!LoadStore()) return false;
  SayWhenNoTemplateIsFound();
  RunCommandLine();
  bool readable = true;
  for (const std::string_view target : StartupFiles) {
    GeneratedFile generated;
    if (!LocateTemplate(target, generated.templatePath, generated.outputPath)) continue;
    if (GenerateInMemory(target, generated)) {
      files.push_back(generated);
    } else {
      WriteReportLine(WithHostCause(generated.templatePath + ": cannot be read"));
      readable = false;
    }
  }
  return readable;
}

int RunPreview() {
  std::vector<GeneratedFile> files;
  if (!GenerateAll(files, false)) return ShellTroubleStatus;
  bool first = true;
  for (const GeneratedFile& file : files) {
    if (!first) std::cout << '\n';
    first = false;
    std::cout << "==> " << file.outputPath << " (from " << file.templatePath << ") <==\n";
    std::string text = file.text;
    // Lines end in LF on the host's standard output.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) {
      text.erase(at, 1);
      ++at;
    }
    std::cout << text;
  }
  return 0;
}

// The bytes of a file on a drive; false when it cannot be opened or read.
bool ReadWholeFile(std::string_view dosName, std::string& bytes) {
  platform::BinaryFile file;
  platform::OpenBinaryForReading(file, dosName);
  if (platform::FetchIoResult() != 0) return false;
  bytes.clear();
  bool readFailed = false;
  char buffer[4096];
  for (;;) {
    const std::uint16_t moved = platform::ReadBinary(file, buffer, sizeof buffer);
    if (platform::FetchIoResult() != 0) {
      readFailed = true;
      break;
    }
    if (moved == 0) break;
    bytes.append(buffer, moved);
  }
  platform::CloseBinary(file);
  platform::FetchIoResult();
  return !readFailed;
}

// Lines with their line ends, so that a change of line end is a change.
std::vector<std::string> SplitKeepingEnds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, next - start));
    start = next;
  }
  return lines;
}

// A file name on a "---" or "+++" line: as it is, or in double quotes with
// C escapes where a blank, a quote, a backslash or a control byte would end
// or change it (patch reads both forms).
std::string PatchFileName(const std::string& name) {
  bool plain = !name.empty();
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == 0x7F || c == '"' || c == '\\') plain = false;
  }
  if (plain) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (byte < ' ' || byte == 0x7F) {
      const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7)), '\0'};
      quoted += octal;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The host path that "patch -p0" opens from the current directory: relative
// to it where the file lies below it, otherwise the full host path (which
// patch applies only when told where to, as with "-p1 -d /"). A file without
// a host path (inside a disk image) is named by its full DOS path.
std::string PatchPathOf(std::string_view dosName) {
  if (!platform::HasHostPath(dosName)) return platform::FullDosPath(dosName);
  const std::string file = platform::HostPathOf(dosName);
  const std::string folder = platform::HostPathOf(platform::CurrentDosDirectory());
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) {
    return file.substr(prefix.size());
  }
  return file;
}

void PrintDiffLine(char mark, const std::string& line) {
  std::cout << mark << line;
  if (line.empty() || line.back() != '\n') std::cout << "\n\\ No newline at end of file\n";
}

// A unified diff with three lines of context, in the form patch reads:
// the DOS names on a "diff" line, which patch passes over, then the host
// names it opens.
void PrintUnifiedDiff(const GeneratedFile& file, bool exists,
                      const std::vector<std::string>& before,
                      const std::vector<std::string>& after) {
  dtl::Diff<std::string, std::vector<std::string>> diff(before, after);
  diff.compose();
  diff.composeUnifiedHunks();
  const std::string path = platform::HasHostPath(file.outputPath)
                               ? PatchFileName(PatchPathOf(file.outputPath))
                               : PatchPathOf(file.outputPath);
  std::cout << "diff " << file.outputPath << " (from " << file.templatePath << ")\n"
            << "--- " << (exists ? path : "/dev/null") << "\n+++ " << path << '\n';
  for (const auto& hunk : diff.getUniHunks()) {
    // An empty side starts at line 0, as diff writes it.
    const long long oldStart = hunk.b == 0 ? 0 : hunk.a;
    const long long newStart = hunk.d == 0 ? 0 : hunk.c;
    std::cout << "@@ -" << oldStart << ',' << hunk.b << " +" << newStart << ',' << hunk.d
              << " @@\n";
    for (const auto& element : hunk.common[0]) PrintDiffLine(' ', element.first);
    for (const auto& element : hunk.change) {
      const char mark = element.second.type == dtl::SES_ADD      ? '+'
                        : element.second.type == dtl::SES_DELETE ? '-'
                                                                 : ' ';
      PrintDiffLine(mark, element.first);
    }
    for (const auto& element : hunk.common[1]) PrintDiffLine(' ', element.first);
  }
}

int RunDiff() {
  std::vector<GeneratedFile> files;
  if (!GenerateAll(files, true)) return ShellTroubleStatus;
  bool changes = false;
  bool trouble = false;
  for (const GeneratedFile& file : files) {
    std::uint8_t attributes = 0;
    const bool exists = platform::GetFileAttributes(file.outputPath, attributes);
    platform::FetchIoResult();
    std::string current;
    if (exists && !ReadWholeFile(file.outputPath, current)) {
      // Not there is nothing yet; there but unreadable (a directory, say)
      // is no file to compare with.
      WriteReportLine(WithHostCause(file.outputPath + ": cannot be read"));
      trouble = true;
      continue;
    }
    if (exists && current == file.text) continue;
    changes = true;
    PrintUnifiedDiff(file, exists, SplitKeepingEnds(current), SplitKeepingEnds(file.text));
  }
  if (trouble) return ShellTroubleStatus;
  return changes ? 1 : 0;
}

int RunCheck() {
  ExpectRunFiles(false);
  if (!LoadStore()) return ShellTroubleStatus;
  SayWhenNoTemplateIsFound();
  return CheckTemplates(std::cout);
}

// ---- --where: the drives, and each file a run would read or write ----

struct WhereRow {
  std::string name;     // "CONFIG.OPT"
  std::string state;    // "there", "new", "not there", "a folder", "unreadable"
  std::string dosPath;  // "" where the file lies on no drive
  std::string hostPath;
};

// What is at a DOS name now: "there", "a folder", or absent ("" : the
// caller says what a missing file means).
std::string EntryState(std::string_view dosName) {
  std::uint8_t attributes = 0;
  const bool exists = platform::GetFileAttributes(dosName, attributes);
  platform::FetchIoResult();
  if (!exists) return "";
  return (attributes & platform::AttrDirectory) != 0 ? "a folder" : "there";
}

// A file that is there and must be read whole by a run: "unreadable" when
// the open refuses it (no permission; a pipe, a socket, a device).
bool OpensForReading(std::string_view dosName) {
  platform::BinaryFile file;
  platform::OpenBinaryForReading(file, dosName);
  if (platform::FetchIoResult() != 0) return false;
  platform::CloseBinary(file);
  platform::FetchIoResult();
  return true;
}

// Paths come as they may go to a terminal, control bytes escaped.
WhereRow RowOf(std::string name, std::string_view dosName, const std::string& missingState) {
  WhereRow row{std::move(name), EntryState(dosName),
               platform::EscapeControlBytes(platform::FullDosPath(dosName)),
               platform::EscapeControlBytes(platform::HostPathOf(dosName))};
  if (row.state.empty()) row.state = missingState;
  return row;
}

// The help file as the editor's F1 finds it: on the current drive's current
// directory first, then among the program's own data.
WhereRow HelpFileRow() {
  SetHelpFile(HelpFileBaseName);
  const std::string_view dosName = HelpFileName.View();
  const std::string found = platform::ProgramFileHostPath(dosName);
  const std::string onDrive = platform::HostPathOf(dosName);
  const std::size_t slash = found.rfind('/');
  if (found.empty() || found == onDrive) return RowOf("QUENTARO.DAT", dosName, "not there");
  return {std::string(found.substr(slash + 1)), "there", "", platform::EscapeControlBytes(found)};
}

// DOS paths up to this long are padded to one column.
constexpr std::size_t WhereColumnLimit = 40;

void PrintWhere(const std::vector<WhereRow>& rows) {
  const platform::DriveMap map = platform::CurrentDriveMap();
  std::cout << "Drives (" << (map.origin == "QUENTARO_DRIVES" ? "from " : "") << map.origin
            << "):\n";
  for (const platform::MappedDrive& drive : map.drives) {
    std::cout << "  " << drive.letter << ":  " << platform::EscapeControlBytes(drive.source)
              << '\n';
  }
  const std::string current = platform::CurrentDosDirectory();
  std::cout << "Current directory: " << platform::EscapeControlBytes(current) << "  "
            << platform::EscapeControlBytes(platform::HostPathOf(current)) << "\nFiles:\n";
  std::size_t nameWidth = 0, stateWidth = 0, dosWidth = 1;
  for (const WhereRow& row : rows) {
    nameWidth = std::max(nameWidth, row.name.size());
    stateWidth = std::max(stateWidth, row.state.size());
    // A path of a deep folder does not push the others' host paths away.
    const std::size_t width = CharacterWidth(row.dosPath);
    if (width <= WhereColumnLimit) dosWidth = std::max(dosWidth, width);
  }
  const auto padded = [](std::string text, std::size_t width) {
    const std::size_t used = CharacterWidth(text);
    text.append(used < width ? width - used + 2 : 2, ' ');
    return text;
  };
  for (const WhereRow& row : rows) {
    std::cout << "  " << padded(row.name, nameWidth) << padded(row.state, stateWidth)
              << padded(row.dosPath.empty() ? "-" : row.dosPath, dosWidth) << row.hostPath << '\n';
  }
}

// The data file, each template with its start-up file (the FreeDOS pair only
// where its templates are: without them nothing of theirs is touched), then
// the help file. Status 2 when the data file (then nothing is shown) or a
// template that is there cannot be read, as for the other commands.
int RunWhere() {
  if (!LoadStore()) return ShellTroubleStatus;
  std::vector<WhereRow> rows;
  // Not found, the data file is made in the current directory.
  rows.push_back(RowOf("KELMAR.DAT", DataFileName, "new"));
  bool readable = true;
  for (std::size_t i = 0; i < StartupFiles.size(); ++i) {
    const std::string_view target = StartupFiles[i];
    const std::string templateName = TemplateNameOf(target);
    std::string templatePath, outputPath;
    if (!LocateTemplate(target, templatePath, outputPath)) {
      // Where a new one in the current directory would be.
      if (i < 2) rows.push_back(RowOf(templateName, templateName, "not there"));
      continue;
    }
    rows.push_back(RowOf(templateName, templatePath, "not there"));
    if (!OpensForReading(templatePath)) {
      WriteReportLine(WithHostCause(templatePath + ": cannot be read"));
      rows.back().state = "unreadable";
      readable = false;
    }
    rows.push_back(RowOf(std::string(target), outputPath, "new"));
  }
  // Start-up files that no template writes: what --import would take.
  const std::vector<std::string> untemplated = StartupFilesWithoutTemplates();
  for (const std::string& path : untemplated) {
    rows.push_back(RowOf(path.substr(path.rfind('\\') + 1), path, "there"));
  }
  rows.push_back(HelpFileRow());
  PrintWhere(rows);
  if (!untemplated.empty()) std::cout << ImportSuggestion(untemplated) << ".\n";
  return readable ? 0 : ShellTroubleStatus;
}

// Shell commands have no error boxes: a device error (a failing disk,
// mtools failing on an image) is named on standard error and the operation
// fails, so the command ends with trouble instead of taking what it could
// not read for missing. Each drive's trouble is named once, however many
// operations meet it.
platform::CriticalAction NameDeviceError(const platform::CriticalErrorEvent& event) {
  static std::vector<std::pair<std::uint8_t, std::uint8_t>> named;
  const std::pair<std::uint8_t, std::uint8_t> trouble{event.drive, event.code};
  if (std::find(named.begin(), named.end(), trouble) != named.end()) {
    return platform::CriticalAction::Fail;
  }
  named.push_back(trouble);
  const auto code = static_cast<std::uint16_t>(DeviceErrorBase + event.code);
  FindError(code);
  WriteReportLine(std::string(1, static_cast<char>('A' + event.drive)) + ": " +
                  FoundErrorMessage(code));
  return platform::CriticalAction::Fail;
}

}  // namespace

const std::array<ShellCommand, 6> ShellCommands = {{
    {"--check", false, [](int, const char* const*) { return RunCheck(); }},
    {"--preview", true, [](int, const char* const*) { return RunPreview(); }},
    {"--diff", true, [](int, const char* const*) { return RunDiff(); }},
    {"--list", true, RunList},
    {"--where", false, [](int, const char* const*) { return RunWhere(); }},
    {"--import", false, [](int, const char* const*) { return ImportStartupFiles(std::cout); }},
}};

bool IsShellCommand(std::string_view firstArgument) {
  return std::any_of(ShellCommands.begin(), ShellCommands.end(),
                     [&](const ShellCommand& command) { return command.name == firstArgument; });
}

std::string CommandLineRefusal(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.empty() || argument.front() != '-') continue;
    std::string reason;
    if (argument == "--help" || argument == "-h" || argument == "--version") {
      if (argc == 2) continue;
      reason = std::string(argument) + " takes no other arguments";
    } else if (IsShellCommand(argument)) {
      if (i == 1) continue;
      reason = std::string(argument) + " is known only as the first argument";
    } else if (argument == "--json") {
      if (i == 2 && argc == 3 && std::string_view(argv[1]) == "--list") continue;
      reason = "--json is known only right after --list";
    } else {
      reason = "unknown argument " + std::string(argument);
    }
    return reason +
           "\nusage: quentaro [ARGUMENT...] | --check | --preview ARGUMENT... | --diff "
           "ARGUMENT... | --list [--json] | --where | --import | --help | --version\n";
  }
  return {};
}

int RunShellCommand(int count, const char* const* arguments) {
  // The command tail holds the arguments after the command's name.
  InitSystemServices();
  platform::CriticalErrorHandler = NameDeviceError;
  const std::string_view name = arguments[0];
  for (const ShellCommand& command : ShellCommands) {
    if (command.name != name) continue;
    if (!command.takesArguments && count > 1) {
      WriteReportLine(std::string(name) + " takes no arguments");
      return ShellTroubleStatus;
    }
    return command.run(count, arguments);
  }
  return ShellTroubleStatus;
}

}  // namespace quentaro
