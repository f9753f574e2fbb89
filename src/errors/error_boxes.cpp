#include "errors/error_boxes.h"

#include <cstdio>
#include <utility>

#include "errors/checked_file.h"
#include "platform/program.h"

namespace quentaro {

void SplitReportPath(const std::string& path, std::string& directory, std::string& file) {
  // The search starts at the next-to-last character, so a trailing
  // separator belongs to the file part.
  std::size_t i = path.size();
  do {
    if (i > 0) --i;
  } while (i > 0 && path[i - 1] != '\\' && path[i - 1] != ':');
  directory = path.substr(0, i);
  file = path.substr(i, 12);
}

std::string IoErrorReportText() {
  const ErrorRecord& record = FoundError();
  std::string message = record.message.Str();
  if (record.errorClass == 0) message += std::to_string(LastIoCode);
  std::string directory, file;
  SplitReportPath(LastIoPath.Str(), directory, file);
  const std::uint8_t operation = LastIoOperation < 7 ? LastIoOperation : std::uint8_t{OpUnknown};
  std::string report;
  for (const auto& [label, value] : {std::pair<const char*, std::string>{"I/O Error: ", message},
                                     {"Operation: ", OperationNames[operation].Str()},
                                     {"Path: ", directory},
                                     {"File: ", file}}) {
    report.append(label).append(value).append("\n");
  }
  return report;
}

void ShowIoError(std::uint8_t mode) {
  // Until a screen is up, the report goes to standard error, line by line,
  // and the decision is taken at once instead of after a key. Plain stdio:
  // it must work even when every descriptor is taken.
  const std::string text = IoErrorReportText();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = "quentaro: " + text.substr(start, end - start) + "\n";
    std::fputs(line.c_str(), stderr);
    start = end + 1;
  }
  std::fflush(stderr);
  const std::uint8_t errorClass = FoundError().errorClass;
  if (mode == ReportAndEnd || errorClass == 2 || errorClass == 4) platform::Halt(LastIoCode);
}

}  // namespace quentaro
