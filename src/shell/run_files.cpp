#include "shell/run_files.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/generator.h"
#include "core/option_store.h"
#include "errors/checked_file.h"
#include "errors/report_lines.h"
#include "platform/counted_string.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace quentaro {

namespace {

// The folders a template is looked for in, in order: the current directory,
// then each folder of the PATH as searched (its first 80 characters; an
// empty entry is the root of the current drive).
std::string SearchedFolders() {
  std::string folders = platform::CurrentDosDirectory();
  const CountedString<80> path = platform::GetEnvironment("PATH");
  if (path.Empty()) return folders + " (PATH is empty)";
  std::vector<std::string> entries;
  for (const std::string_view entry : DirectoryListEntries(path.View())) {
    const std::string folder = platform::FullDosPath(entry.empty() ? "\\" : entry);
    bool seen = false;
    for (const std::string& earlier : entries) seen = seen || earlier == folder;
    if (!seen) entries.push_back(folder);
  }
  folders += " or along PATH (";
  for (std::size_t i = 0; i < entries.size(); ++i) folders += (i > 0 ? ", " : "") + entries[i];
  return folders + ")";
}

}  // namespace

bool LoadStoreForReading() {
  LastIoCode = 0;
  LoadOptionStore(DataFileAccess::ReadOnly);
  return LastIoCode == 0;
}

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

}  // namespace quentaro
