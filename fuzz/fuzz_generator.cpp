// Generates CONFIG.SYS from an arbitrary template under arbitrary options,
// and checks what holds of any output: every line ends in CR LF, no line is
// longer than 128 characters, empty or begins with a blank, only the last
// line may contain ".BAT", and the lines are, in the template's order, the
// texts after the conditions of some of its lines, every line that starts
// with a blank among them up to a written ".BAT" line (so no condition is
// left in a written line, nothing is made up and nothing unconditional is
// lost). The file written is the one worked out in memory.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/generator.h"
#include "core/option_store.h"
#include "fuzz_support.h"

using namespace quentaro;
using fuzzing::Check;

namespace {

// The template's lines as a reader sees them: a Ctrl+Z ends the file, and
// CR LF, a lone CR and a lone LF each end a line.
std::vector<std::string> TemplateLines(std::string_view text) {
  return fuzzing::TextLines(text.substr(0, text.find('\x1A')));
}

// What a line may become when written: the text after its condition (or
// all of it when it starts with a blank), tabs as blanks, leading blanks
// gone; empty when it can never be written.
std::string TextAfterCondition(std::string line) {
  line = line.substr(0, LineCapacity);
  for (char& c : line) c = c == '\t' ? ' ' : c;
  size_t from = 0;
  if (!line.empty() && line.front() != ' ') {
    const size_t blank = line.find(' ');
    from = blank == std::string::npos ? line.size() : blank;
  }
  const size_t first = line.find_first_not_of(' ', from);
  return first == std::string::npos ? std::string() : line.substr(first);
}

// Whether some choice of which conditional lines hold gives exactly the
// written lines: a line that starts with a blank (and has text) is always
// written, any other may be; each written line is its template line's text
// after the condition; the first written line with ".BAT" is the last.
bool ExplainedByTemplate(const std::vector<std::string>& lines,
                         const std::vector<std::string>& written) {
  const size_t m = written.size();
  std::vector<char> reachable(m + 1, 0), next(m + 1, 0);
  reachable[0] = 1;
  bool stoppedAtTheEnd = false;
  for (const std::string& line : lines) {
    const std::string text = TextAfterCondition(line);
    if (text.empty()) continue;  // never written
    const bool always = line.front() == ' ' || line.front() == '\t';
    const bool stops = text.find(".BAT") != std::string::npos;
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (size_t j = 0; j <= m; ++j) {
      if (reachable[j] == 0) continue;
      if (!always) next[j] = any = true;  // its condition did not hold
      if (j < m && written[j] == text) {
        if (stops) {
          stoppedAtTheEnd = stoppedAtTheEnd || j + 1 == m;
        } else {
          next[j + 1] = any = true;
        }
      }
    }
    reachable.swap(next);
    if (!any) return stoppedAtTheEnd;
  }
  return stoppedAtTheEnd || reachable[m] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first four bytes choose the option states, the rest is the template.
  uint32_t states = 0;
  const size_t head = fuzzing::TakeOptionStates(data, size, states);
  const std::string_view templateText(reinterpret_cast<const char*>(data + head), size - head);
  fuzzing::WriteFile(fuzzing::FuzzDriveRoot + "/CONFIG.OPT", data + head, size - head);
  const std::string outputPath = fuzzing::FuzzDriveRoot + "/CONFIG.SYS";
  std::remove(outputPath.c_str());
  GenerateConfigFile("CONFIG.SYS");
  const std::string output = fuzzing::ReadFile(outputPath);

  std::vector<std::string> written;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = output.find("\r\n", start);
    Check(end != std::string::npos);  // every line ends in CR LF
    written.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  for (size_t i = 0; i < written.size(); ++i) {
    const std::string& line = written[i];
    Check(!line.empty() && line.size() <= LineCapacity && line.front() != ' ');
    Check(line.find_first_of("\r\n\t\x1A") == std::string::npos);
    if (line.find(".BAT") != std::string::npos) Check(i + 1 == written.size());
  }
  Check(ExplainedByTemplate(TemplateLines(templateText), written));

  GeneratedFile inMemory;
  Check(GenerateInMemory("CONFIG.SYS", inMemory));
  Check(inMemory.text == output);
  return 0;
}
