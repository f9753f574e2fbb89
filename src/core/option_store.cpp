#include "core/option_store.h"

#include <cstring>
#include <string>

#include "errors/checked_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "services/text.h"

namespace quentaro {

OptionStoreRecord OptionStore = {};
std::string DataFileName;
std::uint32_t DataFileTime = 0;

OptionEntry& OptionOf(char letter) {
  return OptionStore.options[letter - 'A'];
}
OptionSet& SetOf(char digit) {
  return OptionStore.sets[digit - '0'];
}

void LoadOptionStore() {
  DataFileName = "KELMAR.DAT";
  if (!FindOnSearchPath(DataFileName, "PATH")) return;

  CheckedFile file;
  OpenForReading(file, DataFileName);
  std::uint32_t time = 0;
  if (platform::GetFileTime(file.Handle, time)) DataFileTime = time;
  platform::FetchIoResult();  // a missing time stamp is no failure of the load

  ReadBlock(file, OptionStore.options, OptionsBytes);
  if (AtEnd(file)) {
    std::memset(static_cast<void*>(OptionStore.sets), 0, SetsBytes);
  } else {
    ReadBlock(file, OptionStore.sets, SetsBytes);
  }
  CloseFile(file);
}

void SaveOptionStore() {
  const bool existed = FileExists(DataFileName);
  CheckedFile file;
  OpenForWriting(file, DataFileName);
  WriteBlock(file, OptionStore.options, OptionsBytes);
  WriteBlock(file, OptionStore.sets, SetsBytes);
  if (existed && file.Failure == 0) {
    platform::SetFileTime(file.Handle, DataFileTime);
    platform::FetchIoResult();
  }
  CloseFile(file);
}

bool FindOnSearchPath(std::string& name, std::string_view searchList) {
  CountedString<80> rest = searchList;
  std::string found;
  do {
    TrimBlanks(rest);
    CountedString<80> directories;
    if (rest.At(1) == '"') {
      directories = NextWord(rest);
    } else {
      const CountedString<80> variable = NextWord(rest);
      // A long PATH is cut after its 80th character.
      directories = platform::GetEnvironment(variable.View());
    }
    found = SearchFile(name, directories.View());
  } while (found.empty() && !rest.Empty());

  if (found.empty()) return false;
  name = platform::FullDosPath(found);
  return true;
}

namespace {

bool IsFileCandidate(std::string_view candidate) {
  std::uint8_t attributes = 0;
  const bool exists = platform::GetFileAttributes(candidate, attributes);
  platform::FetchIoResult();
  return exists && (attributes & (platform::AttrDirectory | platform::AttrVolumeLabel)) == 0;
}

}  // namespace

std::string SearchFile(std::string_view name, std::string_view directoryList) {
  if (IsFileCandidate(name)) return std::string(name);
  if (directoryList.empty()) return "";
  // n separators make n + 1 entries: "C:\\UTIL;" ends with the empty entry.
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = directoryList.find(';', start);
    const std::string_view entry = directoryList.substr(
        start, separator == std::string_view::npos ? std::string_view::npos : separator - start);
    std::string candidate(entry);
    if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != ':')) {
      candidate += '\\';
    }
    candidate += name;
    if (IsFileCandidate(candidate)) return candidate;
    if (separator == std::string_view::npos) return "";
    start = separator + 1;
  }
}

CountedString<80> NextWord(CountedString<80>& s) {
  std::string text = s.Str();
  bool quoted = false;
  for (char& c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';' || c == '\t' || c == '=')) {
      c = ' ';
    }
  }
  const std::size_t firstNonBlank = text.find_first_not_of(' ');
  text.erase(0, firstNonBlank == std::string::npos ? text.size() : firstNonBlank);

  std::string word;
  if (!text.empty() && text.front() == '"') {
    text.erase(0, 1);
    const std::size_t closing = text.find('"');
    if (closing == std::string::npos) {
      word = text;
      text.clear();
    } else {
      word = text.substr(0, closing);
      text.erase(0, closing + 1);
    }
  } else {
    const std::size_t blank = text.find(' ');
    word = text.substr(0, blank);
    text.erase(0, word.size());
  }
  s = text;
  return word;
}

bool FileExists(std::string_view name) {
  const bool exists = platform::FindEntry(name, 0);
  platform::FetchIoResult();
  return exists;
}

}  // namespace quentaro
