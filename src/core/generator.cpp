#include "core/generator.h"

#include <cstdint>
#include <cstring>

#include "platform/environment.h"
#include "platform/files.h"
#include "services/text.h"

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

// The start-up file of target in the root of the drive the DOS path is on.
std::string OutputPathOf(const std::string& onDrive, const CountedString<13>& targetName) {
  return std::string(1, onDrive.front()) + ":\\" + targetName.Str();
}

void CloseQuietly(platform::TextFile& file) {
  platform::CloseText(file);
  platform::FetchIoResult();
}

// Opens the template of target for reading. With nothing left open: a
// missing template is NoTemplate, and one that is there but cannot be read
// is TemplateUnreadable with the open's code (a folder, a device or a pipe in
// its place: 5, access denied). Written stands for an open template here.
GenerationResult OpenTemplate(std::string_view target, platform::TextFile& input) {
  GenerationResult result;
  if (!LocateTemplate(target, result.templatePath, result.outputPath)) {
    const CountedString<13> targetName = target;
    std::string folder = TemplateNameOf(target);
    if (!FindFolderOnSearchPath(folder, "PATH")) return result;
    result.outcome = GenerationOutcome::TemplateUnreadable;
    result.code = platform::AccessDenied;
    result.templatePath = folder;
    result.outputPath = OutputPathOf(folder, targetName);
    return result;
  }
  // A pipe, a socket or a device fails to open with 5 at once, so no read
  // waits on one.
  platform::OpenTextForReading(input, result.templatePath);
  result.code = platform::FetchIoResult();
  result.outcome =
      result.code == 0 ? GenerationOutcome::Written : GenerationOutcome::TemplateUnreadable;
  return result;
}

}  // namespace

// The target without its last 3 characters, then "OPT".
std::string TemplateNameOf(std::string_view target) {
  const CountedString<13> targetName = target;
  const std::string_view base =
      targetName.View().substr(0, targetName.Length() >= 3 ? targetName.Length() - 3 : 0);
  return std::string(base) + "OPT";
}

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
  decision.stops = holds && StopsTemplate(decision.text);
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
  std::string templateName = TemplateNameOf(target);
  if (!FindOnSearchPath(templateName, "PATH")) return false;
  templatePath = templateName;
  outputPath = OutputPathOf(templatePath, targetName);
  return true;
}

void ExpectRunFiles(bool startupFiles) {
  if (!platform::DrivesFetchFiles()) return;  // folder drives read their files where they are
  platform::ExpectToLookFor(DataFileBaseName);
  for (const std::string_view target : StartupFiles) {
    platform::ExpectToLookFor(TemplateNameOf(target));
    platform::ExpectToLookFor(target);
  }
  // The folders along PATH are looked for on the way to what they hold.
  const std::string path = platform::GetEnvironment("PATH");
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find_first_of(";\\", start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part = std::string_view(path).substr(start, end - start);
    if (!part.empty() && part.back() != ':' && part != "." && part != "..") {
      platform::ExpectToLookFor(part);
    }
    start = end + 1;
  }
  std::string dataFile;
  if (FindDataFile(dataFile)) platform::ExpectToRead(dataFile);
  for (const std::string_view target : StartupFiles) {
    std::string templatePath, outputPath;
    if (!LocateTemplate(target, templatePath, outputPath)) continue;
    platform::ExpectToRead(templatePath);
    if (startupFiles) platform::ExpectToRead(outputPath);
  }
}

bool GenerateInMemory(std::string_view target, GeneratedFile& generated) {
  platform::TextFile input;
  const GenerationResult opened = OpenTemplate(target, input);
  if (opened.outcome != GenerationOutcome::Written) return false;
  generated.templatePath = opened.templatePath;
  generated.outputPath = opened.outputPath;
  generated.text.clear();
  const bool copied = CopyKeptLines(input, CurrentOptionStates(), [&](std::string_view line) {
    generated.text.append(line).append("\r\n");
    return true;
  });
  CloseQuietly(input);
  return copied;
}

GenerationResult GenerateConfigFile(std::string_view target) {
  platform::TextFile input;
  GenerationResult result = OpenTemplate(target, input);
  if (result.outcome != GenerationOutcome::Written) return result;
  std::uint32_t templateTime = 0;
  platform::GetFileTime(input, templateTime);
  platform::FetchIoResult();

  platform::TextFile output;
  platform::CreateTextForWriting(output, result.outputPath);
  result.code = platform::FetchIoResult();
  if (result.code != 0) {
    CloseQuietly(input);
    result.outcome = GenerationOutcome::OutputNotWritten;
    return result;
  }

  std::uint16_t writeCode = 0;
  const bool copied = CopyKeptLines(input, CurrentOptionStates(), [&](std::string_view line) {
    platform::WriteTextLine(output, line);
    writeCode = platform::FetchIoResult();
    return writeCode == 0;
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
  platform::CloseText(output);
  const std::uint16_t closeCode = platform::FetchIoResult();
  if (!copied) {
    // A failed write is the output's; otherwise the template failed a read.
    result.outcome = writeCode != 0 ? GenerationOutcome::OutputNotWritten
                                    : GenerationOutcome::TemplateUnreadable;
    result.code = writeCode != 0 ? writeCode : platform::ReadFault;
  } else if (closeCode != 0) {
    // The last bytes go out, and the file is moved into place, at the close.
    result.outcome = GenerationOutcome::OutputNotWritten;
    result.code = closeCode;
  }
  return result;
}

std::vector<std::string> StartupFilesWithoutTemplates() {
  std::vector<std::string> files;
  const std::string root = platform::CurrentDosDirectory().substr(0, 2) + "\\";
  for (const std::string_view target : StartupFiles) {
    std::string templatePath, outputPath;
    if (LocateTemplate(target, templatePath, outputPath)) return {};
    const std::string path = root + std::string(target);
    // A start-up file the import would take: one there in the drive's root.
    if (NameExists(path)) files.push_back(path);
  }
  return files;
}

std::string ImportSuggestion(const std::vector<std::string>& files) {
  if (files.empty()) return "";
  return InProse(files) + (files.size() == 1 ? " has" : " have") +
         " no template, so no run writes " + (files.size() == 1 ? "it" : "them") +
         ": quentaro --import makes templates of " + (files.size() == 1 ? "it" : "them");
}

}  // namespace quentaro
