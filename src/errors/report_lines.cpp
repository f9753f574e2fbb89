#include "errors/report_lines.h"

#include <cstdio>
#include <string>

#include "platform/host_text.h"

namespace quentaro {

void WriteReportLines(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Paths and names may hold any byte; a terminal must not take one as
    // a command.
    const std::string line =
        "quentaro: " + platform::EscapeControlBytes(text.substr(start, end - start)) + "\n";
    std::fputs(line.c_str(), stderr);
    start = end + 1;
  }
  std::fflush(stderr);
}

}  // namespace quentaro
