// Checks an arbitrary template under arbitrary options and descriptions,
// and checks what holds of any report: every line names the template or
// the data file, a line number within the template and a severity, and the
// status is 0 exactly when every line is a note.
#include <filesystem>
#include <sstream>
#include <string>

#include "core/option_store.h"
#include "shell/check.h"
#include "fuzz_support.h"

using namespace quentaro;
using fuzzing::Check;

namespace {

// "/tmp/.../CONFIG.OPT:12: warning: C:\CONFIG.OPT: ..." or ".../CONFIG.OPT:
// 12:129: ...": the host path first, the line number, the severity, then the
// DOS path; and whether it is a note.
void CheckReportLine(const std::string& line, std::size_t lineEnds, bool& onlyNotes) {
  const std::string root = std::filesystem::canonical(fuzzing::FuzzDriveRoot).string();
  const std::string data = root + "/KELMAR.DAT: note: C:\\KELMAR.DAT: ";
  if (line.compare(0, data.size(), data) == 0) return;
  const std::string path = root + "/CONFIG.OPT:";
  Check(line.compare(0, path.size(), path) == 0);
  std::size_t at = path.size();
  std::size_t number = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9')
    number = number * 10 + (line[at++] - '0');
  Check(number >= 1 && number <= lineEnds + 1);
  while (at < line.size() && (line[at] == ':' || (line[at] >= '0' && line[at] <= '9'))) ++at;
  const std::string rest = line.substr(at);
  const bool note = rest.compare(0, 7, " note: ") == 0;
  const std::size_t severityEnd = rest.find(": ", 1);
  Check(note || rest.compare(0, 10, " warning: ") == 0 || rest.compare(0, 8, " error: ") == 0);
  Check(rest.compare(severityEnd + 2, 15, "C:\\CONFIG.OPT: ") == 0);
  onlyNotes = onlyNotes && note;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first four bytes choose the option states (bits 0..25) and which of
  // the options A..F are described (bits 26..31); the rest is the template.
  uint32_t bits = 0;
  const size_t head = fuzzing::TakeOptionStates(data, size, bits);
  DataFileName = "KELMAR.DAT";  // as the load leaves it when there is no data file
  for (int i = 0; i < 6; ++i) {
    if ((bits >> (26 + i)) & 1) OptionStore.options[i].description = "x";
  }
  const std::string text(reinterpret_cast<const char*>(data + head), size - head);
  fuzzing::WriteFile(fuzzing::FuzzDriveRoot + "/CONFIG.OPT", data + head, size - head);

  std::ostringstream report;
  const int status = CheckTemplates(report);
  Check(status == CheckClean || status == CheckFindings);

  std::size_t lineEnds = 0;
  for (const char c : text) lineEnds += c == '\r' || c == '\n';
  std::istringstream lines(report.str());
  std::string line;
  bool onlyNotes = true;
  while (std::getline(lines, line)) CheckReportLine(line, lineEnds, onlyNotes);
  Check((status == CheckClean) == onlyNotes);
  return 0;
}
