// Reads an arbitrary CONFIG.SYS as a boot menu and imports it, or, after a
// NUL byte, an arbitrary batch file under that menu, and checks what holds
// of any template made: at most 26 items and a default among them; every
// line starts with a blank or with a condition of the items' letters in
// order (upper case, neither all of them nor none; or lower case joined by
// "&"), then one blank and text that starts with no blank; no line is cut at 128 characters unless
// it is reported; only the last line holds ".BAT"; every text comes from a line of the input (or
// sets CONFIG); every finding names a line of the input.
#include <string>
#include <string_view>
#include <vector>

#include "core/generator.h"
#include "services/text.h"
#include "shell/menu_import.h"
#include "fuzz_support.h"

using namespace quentaro;
using fuzzing::Check;

namespace {

// A text without the empty variable inside ".BAT", in upper case (a name
// written with ".bat" may be cut between two lines of a SET).
std::string Plain(std::string text) {
  const std::string spread = std::string(".B") + EmptyVariable + "AT";
  for (std::size_t at = text.find(spread); at != std::string::npos; at = text.find(spread, at)) {
    text.replace(at, spread.size(), ".BAT");
  }
  return UpperText(text);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CheckTemplate(const ImportedTemplate& imported, const std::vector<std::string>& input,
                   const BootMenu& menu) {
  const std::size_t items = menu.items.size();
  const std::size_t count = imported.lines.size();
  bool warnedLong = false;
  for (const ImportFinding& finding : imported.findings) {
    Check(finding.line <= input.size());
    warnedLong = warnedLong || finding.text.find("long") != std::string::npos;
  }
  bool settingConfig = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& line = imported.lines[i];
    const std::size_t blank = line.find(' ');
    Check(blank != std::string::npos);
    const std::string condition = line.substr(0, blank);
    const std::string text = line.substr(blank + 1);
    Check(!text.empty() && text.front() != ' ' && text.front() != '\t');
    // Upper-case letters in order, or lower-case ones joined by "&".
    const bool lower = !condition.empty() && condition[0] >= 'a';
    for (std::size_t k = 0; k < condition.size(); ++k) {
      if (lower && k % 2 == 1) {
        Check(condition[k] == '&');
        continue;
      }
      const char first = lower ? 'a' : 'A';
      Check(condition[k] >= first && condition[k] < static_cast<char>(first + items));
      Check(k < 2 || condition[k - (lower ? 2 : 1)] < condition[k]);
    }
    // Every item without the start with every option off is a condition.
    if (!lower)
      Check(condition.empty() || condition.size() < items + (menu.zeroWithoutOption ? 1 : 0));
    if (line.size() > LineCapacity) Check(warnedLong);
    if (i + 1 < count) Check(line.find(".BAT", blank) == std::string::npos);
    // Where it comes from.
    if (settingConfig &&
        (text.compare(0, 12, "@SET CONFIG=") == 0 || text.compare(0, 11, "SET CONFIG=") == 0)) {
      continue;
    }
    settingConfig = false;
    bool found = false;
    // A line may be written with an empty variable in ".BAT", or as parts
    // (the part after the "%NAME%" that starts a next part).
    for (const std::string& written : {UpperText(text), Plain(text)}) {
      const std::size_t percent = written.rfind('%');
      const std::string piece = written.substr(percent == std::string::npos ? 0 : percent + 1);
      for (const std::string& source : input) {
        for (const std::string& original : {UpperText(source), Plain(source)}) {
          found = found || EndsWith(original, written) || original.find(piece) != std::string::npos;
        }
      }
    }
    Check(found);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = text.find('\0');
  const std::vector<std::string> config = fuzzing::TextLines(text.substr(0, nul));
  const BootMenu menu = ReadBootMenu(config);
  Check(menu.items.size() <= MostMenuItems);
  Check(menu.defaultItem == EveryOptionOff ? menu.zeroWithoutOption
        : menu.items.empty()
            ? menu.defaultItem == 0
            : menu.defaultItem >= 0 && menu.defaultItem < static_cast<int>(menu.items.size()));
  Check(menu.kind != MenuKind::None || menu.items.empty());
  for (const MenuItem& item : menu.items) {
    Check(!item.block.empty() && !item.configValue.empty() && item.line <= config.size());
  }
  for (const ImportFinding& finding : menu.findings) Check(finding.line <= config.size());
  if (nul == std::string_view::npos) {
    CheckTemplate(ImportConfigLines(config, menu), config, menu);
  } else {
    const std::vector<std::string> batch = fuzzing::TextLines(text.substr(nul + 1));
    const ImportedTemplate imported = ImportBatchLines(batch, menu);
    Check(!imported.sectionsTranslated || menu.kind != MenuKind::None);
    CheckTemplate(imported, batch, menu);
  }
  return 0;
}
