#include "errors/report_lines.h"

#include <cstdio>
#include <string>

#include "platform/host_text.h"
#include "platform/program.h"

namespace quentaro {

namespace {

// Paths and names may hold any byte; a terminal must not take one as a
// command.
std::string FormatLine(std::string_view line) {
  return "quentaro: " + platform::EscapeControlBytes(line) + "\n";
}

void PutLine(std::string_view line) {
  std::fputs(FormatLine(line).c_str(), stderr);
}

}  // namespace

void WriteReportLines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    PutLine(text.substr(start, end - start));
    start = end + 1;
  }
  std::fflush(stderr);
}

void WriteReportLine(std::string_view line) {
  PutLine(line);
  std::fflush(stderr);
}

void WriteReportLineAtEnd(std::string_view line) {
  platform::AddClosingNotice(FormatLine(line));
}

}  // namespace quentaro
