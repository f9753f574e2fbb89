#include "shell/where.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/driver.h"
#include "core/generator.h"
#include "core/option_store.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "help/help_viewer.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "platform/record_files.h"
#include "shell/columns.h"
#include "shell/commands.h"
#include "shell/run_files.h"

namespace quentaro {

namespace {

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

}  // namespace

// The data file, each template with its start-up file (the FreeDOS pair only
// where its templates are: without them nothing of theirs is touched), then
// the help file. Status 2 when the data file (then nothing is shown) or a
// template that is there cannot be read, as for the other commands.
int RunWhere(int, const char* const*) {
  if (!LoadStoreForReading()) return ShellTroubleStatus;
  std::vector<WhereRow> rows;
  // Not found, the data file is made in the current directory.
  rows.push_back(RowOf(std::string(DataFileBaseName), DataFileName, "new"));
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

}  // namespace quentaro
