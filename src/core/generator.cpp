#include "core/generator.h"

#include <cstdint>
#include <cstring>

#include "platform/files.h"

namespace quentaro {

namespace {

bool IsUpper(std::uint8_t c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(std::uint8_t c) {
  return c >= 'a' && c <= 'z';
}

bool Failed() {
  return platform::FetchIoResult() != 0;
}

void CloseQuietly(platform::TextFile& file) {
  platform::CloseText(file);
  platform::FetchIoResult();
}

// Opens the template of target for reading; false, with nothing left open,
// when it is missing or cannot be opened.
bool OpenTemplate(std::string_view target, platform::TextFile& input, std::string& templatePath,
                  std::string& outputPath) {
  if (!LocateTemplate(target, templatePath, outputPath)) return false;
  platform::OpenTextForReading(input, templatePath);
  return !Failed();
}

}  // namespace

OptionStates CurrentOptionStates() {
  OptionStates states{};
  for (int i = 0; i < OptionCount; ++i) states[i] = OptionStore.options[i].flag != 0;
  return states;
}

bool EvaluateCondition(std::string_view prefix, const OptionStates& states, bool* wellFormed) {
  std::size_t i = 0;
  bool result = false;
  bool formed = true;
  do {
    bool andConnector = false;
    if (i < prefix.size() && prefix[i] == '|') ++i;
    if (i < prefix.size() && prefix[i] == '&') {
      ++i;
      andConnector = true;
    }
    const std::uint8_t c = i < prefix.size() ? static_cast<std::uint8_t>(prefix[i]) : 0;
    bool term = false;
    if (IsUpper(c)) {
      term = states[c - 'A'];
    } else if (IsLower(c)) {
      term = !states[c - 'a'];
    } else {
      // A connector without a letter, a digit or punctuation in the prefix:
      // such a line has no meaning, so it is never written.
      formed = false;
      break;
    }
    result = andConnector ? (result && term) : (result || term);
    ++i;
  } while (i < prefix.size());
  if (wellFormed != nullptr) *wellFormed = formed;
  return formed && result;
}

LineView DecideLineInPlace(std::string& line, const OptionStates& states) {
  LineView decision;
  if (line.size() > LineCapacity) line.resize(LineCapacity);
  // Most lines hold no tab; memchr finds that out fastest.
  for (void* tab = std::memchr(line.data(), '\t', line.size()); tab != nullptr;
       tab = std::memchr(tab, '\t', line.size() - (static_cast<char*>(tab) - line.data()))) {
    *static_cast<char*>(tab) = ' ';
  }
  if (line.empty()) return decision;

  std::string_view rest = line;
  bool holds = true;
  if (line.front() != ' ') {
    // The prefix and the one blank that ends it go; a line without a blank
    // is all prefix.
    const std::size_t blank = rest.find(' ');
    decision.condition = rest.substr(0, blank);
    holds = EvaluateCondition(decision.condition, states);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  const std::size_t first = rest.find_first_not_of(' ');
  if (first == std::string_view::npos) return decision;
  decision.text = rest.substr(first);
  decision.written = holds;
  decision.stops = holds && decision.text.find(".BAT") != std::string_view::npos;
  return decision;
}

LineDecision DecideLine(std::string line, const OptionStates& states) {
  const LineView view = DecideLineInPlace(line, states);
  LineDecision decision;
  decision.condition = view.condition;
  decision.text = view.text;
  decision.written = view.written;
  decision.stops = view.stops;
  return decision;
}

bool CopyKeptLines(platform::TextFile& input, const OptionStates& states, const LineSink& sink) {
  // One line buffer for the whole template: reading no more than it holds
  // makes the cut here, and no line costs an allocation.
  std::string line;
  line.reserve(LineCapacity);
  do {
    platform::ReadTextLineInto(input, LineCapacity, line);
    if (Failed()) return false;
    const LineView decision = DecideLineInPlace(line, states);
    if (!decision.written) continue;
    if (!sink(decision.text)) return false;
    if (decision.stops) break;
  } while (!platform::AtEndText(input));
  return true;
}

bool LocateTemplate(std::string_view target, std::string& templatePath, std::string& outputPath) {
  const CountedString<13> targetName = target;
  const std::string_view base =
      targetName.View().substr(0, targetName.Length() >= 3 ? targetName.Length() - 3 : 0);
  std::string templateName = std::string(base) + "OPT";
  if (!FindOnSearchPath(templateName, "PATH")) return false;
  templatePath = templateName;
  outputPath = std::string(1, templatePath.front()) + ":\\" + targetName.Str();
  return true;
}

bool GenerateInMemory(std::string_view target, GeneratedFile& generated) {
  platform::TextFile input;
  if (!OpenTemplate(target, input, generated.templatePath, generated.outputPath)) return false;
  generated.text.clear();
  const bool copied = CopyKeptLines(input, CurrentOptionStates(), [&](std::string_view line) {
    generated.text.append(line).append("\r\n");
    return true;
  });
  CloseQuietly(input);
  return copied;
}

void GenerateConfigFile(std::string_view target) {
  platform::TextFile input;
  std::string templatePath, outputPath;
  if (!OpenTemplate(target, input, templatePath, outputPath)) return;
  std::uint32_t templateTime = 0;
  platform::GetFileTime(input, templateTime);
  platform::FetchIoResult();

  platform::TextFile output;
  platform::CreateTextForWriting(output, outputPath);
  if (Failed()) {
    CloseQuietly(input);
    return;
  }

  const bool copied = CopyKeptLines(input, CurrentOptionStates(), [&](std::string_view line) {
    platform::WriteTextLine(output, line);
    return !Failed();
  });

  CloseQuietly(input);
  if (copied) {
    // The generated file carries the template's date and time, not the
    // run's. Set on the open file, it is in place before the file replaces
    // the old one, and nothing has to be opened again (a pipe could not be).
    platform::SetFileTime(output, templateTime);
    platform::FetchIoResult();
  } else {
    // A copy cut short by a failure never replaces the previous start-up file.
    platform::AbandonOnClose(output);
  }
  CloseQuietly(output);
}

}  // namespace quentaro
