#include "shell/preview_diff.h"

#include <iostream>
#include <string>
#include <vector>

#include <dtl/dtl.hpp>

#include "core/driver.h"
#include "core/generator.h"
#include "core/option_store.h"
#include "errors/error_boxes.h"
#include "errors/report_lines.h"
#include "platform/files.h"
#include "shell/commands.h"
#include "shell/run_files.h"

namespace quentaro {

namespace {

// The start-up files a run would write after the arguments of the command
// tail were applied to the store in memory (readsStartupFiles: the caller
// reads the start-up files there now as well). False when a template that
// was found could not be read (reported on standard error).
bool GenerateAll(std::vector<GeneratedFile>& files, bool readsStartupFiles) {
  ExpectRunFiles(readsStartupFiles);
  if (!LoadStoreForReading()) return false;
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

}  // namespace

int RunPreview(int, const char* const*) {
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

int RunDiff(int, const char* const*) {
  std::vector<GeneratedFile> files;
  if (!GenerateAll(files, true)) return ShellTroubleStatus;
  bool changes = false;
  bool trouble = false;
  for (const GeneratedFile& file : files) {
    const bool exists = NameExists(file.outputPath);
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

}  // namespace quentaro
