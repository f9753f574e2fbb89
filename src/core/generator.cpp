#include "core/generator.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/option_store.h"
#include "platform/files.h"

namespace quentaro {

namespace {

constexpr std::size_t LineCapacity = 128;

bool IsUpper(std::uint8_t c) {
  return c >= 'A' && c <= 'Z';
}
bool IsLower(std::uint8_t c) {
  return c >= 'a' && c <= 'z';
}

bool Failed() {
  return platform::FetchIoResult() != 0;
}

// The generated file carries the template's date and time, not the run's.
void StampOutput(std::string_view outputName, std::uint32_t templateTime) {
  platform::TextFile output;
  platform::OpenTextForReading(output, outputName);
  if (Failed()) return;
  platform::SetFileTime(output, templateTime);
  platform::FetchIoResult();
  platform::CloseText(output);
  platform::FetchIoResult();
}

}  // namespace

bool TakeCondition(CountedString<128>& line) {
  const std::string text = line.Str();
  std::size_t i = 0;  // 0-based position in text
  bool result = false;
  bool wellFormed = true;
  do {
    bool andConnector = false;
    if (i < text.size() && text[i] == '|') ++i;
    if (i < text.size() && text[i] == '&') {
      ++i;
      andConnector = true;
    }
    const std::uint8_t c = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    bool term = false;
    if (IsUpper(c)) {
      term = OptionOf(static_cast<char>(c)).flag != 0;
    } else if (IsLower(c)) {
      term = OptionOf(static_cast<char>(c - 'a' + 'A')).flag == 0;
    } else {
      // A connector without a letter, a digit or punctuation in the prefix:
      // such a line has no meaning, so it is never written.
      wellFormed = false;
      if (c == ' ' || c == 0) break;
    }
    result = andConnector ? (result && term) : (result || term);
    ++i;
  } while (i < text.size() && text[i] != ' ');

  // Drop the prefix and the blank that ends it (the whole line without one).
  const std::size_t blank = text.find(' ');
  line = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  return wellFormed && result;
}

void GenerateConfigFile(std::string_view target) {
  const CountedString<13> targetName = target;
  const std::string_view base =
      targetName.View().substr(0, targetName.Length() >= 3 ? targetName.Length() - 3 : 0);
  CountedString<79> templateName = std::string(base) + "OPT";
  if (!FindOnSearchPath(templateName, "PATH")) return;

  platform::TextFile input;
  platform::OpenTextForReading(input, templateName.View());
  if (Failed()) return;
  std::uint32_t templateTime = 0;
  platform::GetFileTime(input, templateTime);
  platform::FetchIoResult();

  std::string outputName(1, templateName.View().front());
  outputName += ":\\";
  outputName += targetName.View();
  platform::TextFile output;
  platform::CreateTextForWriting(output, outputName);
  if (Failed()) {
    platform::CloseText(input);
    platform::FetchIoResult();
    return;
  }

  bool stop = false;
  bool ioFailed = false;
  do {
    CountedString<128> line = platform::ReadTextLine(input, LineCapacity);
    if (Failed()) {
      ioFailed = true;
      break;
    }
    std::string text = line.Str();
    std::replace(text.begin(), text.end(), '\t', ' ');
    line = text;
    if (line.Empty()) continue;

    const bool keep = line.At(1) == ' ' ? true : TakeCondition(line);
    if (!keep) continue;
    const std::string_view kept = line.View();
    const std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string_view::npos) continue;
    const std::string_view written = kept.substr(first);
    platform::WriteTextLine(output, written);
    if (Failed()) {
      ioFailed = true;
      break;
    }
    if (written.find(".BAT") != std::string_view::npos) stop = true;
  } while (!platform::AtEndText(input) && !stop);

  platform::CloseText(input);
  platform::FetchIoResult();
  // A copy cut short by a failure never replaces the previous start-up file.
  if (ioFailed) platform::AbandonOnClose(output);
  platform::CloseText(output);
  if (Failed() || ioFailed) return;
  StampOutput(outputName, templateTime);
}

}  // namespace quentaro
