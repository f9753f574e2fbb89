/*
 * Keeps the options and their sets in one global record, moves that record from and to the data
 * file, and searches directory lists for files and folders. LoadOptionStore finds the file and
 * leaves its name, time and bytes in globals; SaveOptionStore and DataFileChangedSinceLoad work
 * from these, so a load has to come first. The searches share SearchDeviceError, which ends a
 * search early and lets the load tell a failing drive from a missing file.
 */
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
bool DataFileFound = false;
bool DataFileLoadFailed = false;
bool DataFileTimeRead = false;
// The bytes as the load read them, kept apart from OptionStore because the record changes while
// options are edited.
std::string DataFileBytesRead;
bool DataFileMade = false;
std::uint16_t SearchDeviceError = 0;

// 'A' is index 0 and 'C' index 2. The index is not checked, so letter must be a capital from A to
// Z; SetOf likewise needs '0' to '9'.
OptionEntry& OptionOf(char letter) {
  return OptionStore.options[letter - 'A'];
}
OptionSet& SetOf(char digit) {
  return OptionStore.sets[digit - '0'];
}

void ToggleFlag(char letter) {
  std::uint8_t& flag = OptionOf(letter).flag;
  flag = flag == 0 ? 1 : 0;
}

void LoadSetFlags(char digit) {
  const OptionSet& set = SetOf(digit);
  for (int i = 0; i < OptionCount; ++i) OptionStore.options[i].flag = set.flags[i];
}

void SaveSetFlags(char digit) {
  OptionSet& set = SetOf(digit);
  for (int i = 0; i < OptionCount; ++i) set.flags[i] = OptionStore.options[i].flag;
}

void ClearFlags() {
  for (OptionEntry& option : OptionStore.options) option.flag = 0;
}

// Flags set at indexes 0 and 2 give "AC"; a set with no flag on gives an empty string.
std::string SetLetters(const OptionSet& set) {
  std::string letters;
  for (int i = 0; i < OptionCount; ++i) {
    if (set.flags[i] != 0) letters += static_cast<char>('A' + i);
  }
  return letters;
}

namespace {

// Appends what the last block read moved into buffer.
void KeepBytesRead(const CheckedFile& file, const void* buffer) {
  // Moved counts the last block only, so this has to follow each ReadBlock before the next one.
  DataFileBytesRead.append(static_cast<const char*>(buffer), file.Moved);
}

}  // namespace

void LoadOptionStore(DataFileAccess access) {
  DataFileFound = false;
  DataFileLoadFailed = false;
  DataFileTimeRead = false;
  DataFileBytesRead.clear();
  CheckedFile file;
  // Even when nothing is found, DataFileName holds the plain base name afterwards, and that is the
  // name a later save writes to. OptionStore is left as it was in that case.
  if (!FindDataFile(DataFileName)) {
    if (SearchDeviceError != 0) {
      // The critical-error handler has told of it; nothing may be saved
      // over a data file that the drive may hold.
      RecordIoResult(SearchDeviceError, DataFileName, OpOpenForReading, ReportErrors);
      DataFileLoadFailed = true;
      return;
    }
    // A folder of that name is no missing data file: the open fails on it,
    // is reported with its path, and nothing is written over it.
    if (!FindFolderOnSearchPath(DataFileName, "PATH")) return;
    DataFileFound = true;
    OpenForReading(file, DataFileName);
    DataFileLoadFailed = true;
    CloseFile(file);
    return;
  }
  DataFileFound = true;

  if (access == DataFileAccess::ReadOnly) {
    OpenForReadingOnly(file, DataFileName);
  } else {
    OpenForReading(file, DataFileName);
  }
  std::uint32_t time = 0;
  if (file.Failure == 0 && platform::GetFileTime(file.Handle, time)) {
    DataFileTime = time;
    DataFileTimeRead = true;
  }
  platform::FetchIoResult();  // a missing time stamp is no failure of the load

  ReadBlock(file, OptionStore.options, OptionsBytes);
  KeepBytesRead(file, OptionStore.options);
  // A file that ends after the options is accepted: its sets are zeroed, so none from an earlier
  // load stay behind.
  if (AtEnd(file)) {
    std::memset(static_cast<void*>(OptionStore.sets), 0, SetsBytes);
  } else {
    ReadBlock(file, OptionStore.sets, SetsBytes);
    KeepBytesRead(file, OptionStore.sets);
  }
  DataFileLoadFailed = file.Failure != 0;
  CloseFile(file);
}

bool SaveOptionStore() {
  // Asked before the open for writing, since afterwards a file just made could not be told from
  // one that was there.
  const bool existed = FileExists(DataFileName);
  CheckedFile file;
  OpenForWriting(file, DataFileName);
  WriteBlock(file, OptionStore.options, OptionsBytes);
  WriteBlock(file, OptionStore.sets, SetsBytes);
  // A file that appeared after the load, or whose time the load could not
  // read, has no date of its own to keep: it gets the time of the save.
  if (existed && DataFileTimeRead && file.Failure == 0) {
    platform::SetFileTime(file.Handle, DataFileTime);
    platform::FetchIoResult();
  }
  CloseFile(file);
  // Read after the close, so that a failure recorded while closing also counts as not written.
  const bool written = file.Failure == 0;
  DataFileMade = written && !existed;
  return written;
}

bool DataFileChangedSinceLoad() {
  std::uint8_t attributes = 0;
  const bool there = platform::GetFileAttributes(DataFileName, attributes);
  platform::FetchIoResult();
  // With the file absent at the load or absent now, only a difference counts: absent both times is
  // no change, while one that appeared or vanished is.
  if (!DataFileFound || !there) return there != DataFileFound;

  // The open refuses what is no regular file, so the read cannot wait.
  platform::BinaryFile file;
  platform::OpenBinaryForReading(file, DataFileName);
  if (platform::FetchIoResult() != 0) return true;  // what cannot be read is no longer known
  std::string now(sizeof OptionStore, '\0');
  const std::uint16_t moved = platform::ReadBinary(file, now.data(), sizeof OptionStore);
  const bool readWhole = platform::FetchIoResult() == 0;
  platform::CloseBinary(file);
  platform::FetchIoResult();
  // Cut to what was really read, so a file that was short at the load and still is compares equal,
  // and one that grew or shrank within the record's size differs by length.
  now.resize(moved);
  return !readWhole || now != DataFileBytesRead;
}

// Empty entries are kept: "A;;B" gives "A", "" and "B", and "A;" gives "A" and "". An entirely
// empty list gives no entries. The results are views into list and last only as long as its
// characters do.
std::vector<std::string_view> DirectoryListEntries(std::string_view list) {
  std::vector<std::string_view> entries;
  if (list.empty()) return entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = list.find(';', start);
    entries.push_back(list.substr(
        start, separator == std::string_view::npos ? std::string_view::npos : separator - start));
    if (separator == std::string_view::npos) return entries;
    start = separator + 1;
  }
}

namespace {

using CandidateTest = bool (*)(std::string_view candidate);

bool HasAttributes(std::string_view candidate, std::uint8_t& attributes) {
  const bool exists = platform::GetFileAttributes(candidate, attributes);
  const std::uint16_t code = platform::FetchIoResult();
  // Only device errors are remembered; with any other code the candidate simply fails and the
  // search goes on to the next directory.
  if (!exists && platform::IsDeviceError(code)) SearchDeviceError = code;
  return exists;
}

bool IsFileCandidate(std::string_view candidate) {
  std::uint8_t attributes = 0;
  return HasAttributes(candidate, attributes) &&
         (attributes & (platform::AttrDirectory | platform::AttrVolumeLabel)) == 0;
}

bool IsFolderCandidate(std::string_view candidate) {
  std::uint8_t attributes = 0;
  return HasAttributes(candidate, attributes) && (attributes & platform::AttrDirectory) != 0;
}

// The name itself, then each entry of the list: the first candidate that
// passes the test, as built, or "".
std::string SearchWith(std::string_view name, std::string_view directoryList,
                       CandidateTest accepted) {
  if (accepted(name)) return std::string(name);
  if (SearchDeviceError != 0) return "";
  for (const std::string_view entry : DirectoryListEntries(directoryList)) {
    std::string candidate(entry);
    // "C:\DOS" becomes "C:\DOS\" before the name is added. "C:" gets no backslash, so it means the
    // current directory of that drive, and an empty entry becomes "\", the root of the current
    // drive.
    if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != ':')) {
      candidate += '\\';
    }
    candidate += name;
    if (accepted(candidate)) return candidate;
    if (SearchDeviceError != 0) return "";
  }
  return "";
}

// Each word of searchList is either a quoted directory list, used as it stands, or the name of an
// environment variable that holds one. The loop body runs at least once, so the bare name is tried
// even for an empty searchList. name changes only on success, to the full DOS path.
bool FindOnSearchPathWith(std::string& name, std::string_view searchList, CandidateTest accepted) {
  CountedString<80> rest = searchList;
  std::string found;
  SearchDeviceError = 0;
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
    found = SearchWith(name, directories.View(), accepted);
  } while (found.empty() && !rest.Empty() && SearchDeviceError == 0);

  if (found.empty()) return false;
  name = platform::FullDosPath(found);
  return true;
}

}  // namespace

bool FindDataFile(std::string& name) {
  name = DataFileBaseName;
  return FindOnSearchPath(name, "PATH");
}

bool FindOnSearchPath(std::string& name, std::string_view searchList) {
  return FindOnSearchPathWith(name, searchList, IsFileCandidate);
}

bool FindFolderOnSearchPath(std::string& name, std::string_view searchList) {
  return FindOnSearchPathWith(name, searchList, IsFolderCandidate);
}

// Unlike FindOnSearchPath, this takes the directories themselves rather than variable names, and
// returns the candidate as built, not made into a full path.
std::string SearchFile(std::string_view name, std::string_view directoryList) {
  SearchDeviceError = 0;
  return SearchWith(name, directoryList, IsFileCandidate);
}

// Takes the first word off s and returns it. Separators outside quotes turn into blanks in the
// remainder too: "A=B,C" returns "A" and leaves " B C". Within quotes they stay, so a quoted
// directory list comes out whole with its semicolons, without the quotes.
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
    // Without a closing quote the whole remainder is the word and s ends up empty.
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

// True for a folder as well, because the attributes are not looked at.
bool NameExists(std::string_view name) {
  std::uint8_t attributes = 0;
  const bool exists = platform::GetFileAttributes(name, attributes);
  platform::FetchIoResult();
  return exists;
}

}  // namespace quentaro
