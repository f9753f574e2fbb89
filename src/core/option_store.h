// The user's data: 26 options and 10 option sets, loaded from and saved to
// the data file, and the search along PATH that finds it and the templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/counted_string.h"

namespace quentaro {

constexpr int OptionCount = 26;  // letters A..Z
constexpr int SetCount = 10;     // digits 0..9

struct OptionEntry {
  std::uint8_t flag;      // 0 off, anything else on
  std::uint8_t reserved;  // kept as loaded, never interpreted
  CountedString<29> description;
};

struct OptionSet {
  CountedString<20> name;  // empty: never named
  std::uint8_t flags[OptionCount];
};

// The in-memory record is the data file's image byte for byte.
struct OptionStoreRecord {
  OptionEntry options[OptionCount];
  OptionSet sets[SetCount];
};

static_assert(sizeof(OptionEntry) == 32);
static_assert(sizeof(OptionSet) == 47);
static_assert(sizeof(OptionStoreRecord) == 1302);
constexpr std::uint16_t OptionsBytes = sizeof(OptionEntry) * OptionCount;  // 832
constexpr std::uint16_t SetsBytes = sizeof(OptionSet) * SetCount;          // 470

extern OptionStoreRecord OptionStore;

// The data file's name, looked for along PATH.
constexpr std::string_view DataFileBaseName = "KELMAR.DAT";

// DataFileBaseName until the load finds the file, then its full path. Not cut
// to the 79 characters of a DOS path: on the host a deep folder must still
// name the file that was found.
extern std::string DataFileName;
// The data file's DOS date and time as loaded (0 until then).
extern std::uint32_t DataFileTime;

// What the load found: a data file (DataFileFound), whether it read it whole
// (a data file that is there but could not be read, or a folder in its
// place, is DataFileLoadFailed), whether it got the file's date and time, and
// the bytes it read (at most 1302), to tell later whether another run has
// changed the file meanwhile.
extern bool DataFileFound;
extern bool DataFileLoadFailed;
extern bool DataFileTimeRead;
extern std::string DataFileBytesRead;
// Set by a save that made a new data file (none was there before it).
extern bool DataFileMade;

// The option and set of a letter "A".."Z" and a digit "0".."9".
OptionEntry& OptionOf(char letter);
OptionSet& SetOf(char digit);

// The edits of the options' states that the command line and the editor
// both make: a toggle turns any nonzero flag off and an off one to 1; a set
// loaded gives every option its flag, a set saved takes every option's.
void ToggleFlag(char letter);
void LoadSetFlags(char digit);
void SaveSetFlags(char digit);
void ClearFlags();

// The letters of the options a set turns on, in order ("ACD").
std::string SetLetters(const OptionSet& set);

// How the load opens the data file: for reading and writing as the program
// does (a file that may only be read fails), or for reading alone, for the
// commands that never write it.
enum class DataFileAccess { ReadAndWrite, ReadOnly };

void LoadOptionStore(DataFileAccess access = DataFileAccess::ReadAndWrite);
// True when the data file was written whole. A data file that was there
// keeps the date and time the load read from it; one that had none of its
// own (made since, or its time could not be read) gets the time of the save.
bool SaveOptionStore();

// True when the data file is no longer what the load saw: it was there and
// its bytes differ or it cannot be read now, it was there and is gone, or it
// was not there and is now. Reads nothing but the file; reports nothing.
bool DataFileChangedSinceLoad();

// Looks for the data file as the load does: true with name its full path,
// false with name DataFileBaseName.
bool FindDataFile(std::string& name);

// Looks for name in the current directory and then along the directories
// searchList names (environment variables, or quoted directory lists). On
// success name becomes the file's full path (never cut).
bool FindOnSearchPath(std::string& name, std::string_view searchList);

// The entries of a ";"-separated directory list: none in an empty one,
// otherwise n separators make n + 1 ("C:\\UTIL;" ends with an empty entry,
// which stands for the root of the current drive).
std::vector<std::string_view> DirectoryListEntries(std::string_view list);

// The device error that ended the latest search (0 when none): a drive that
// cannot be read holds what was looked for or not, nobody knows, so the
// search stops there, finding nothing, and the caller must not take the
// file for missing.
extern std::uint16_t SearchDeviceError;

// The name itself, then each ";"-separated directory of the list; the first
// candidate that exists as a file, as built, or "". A ";" at the end adds
// an empty entry, the root of the current drive.
std::string SearchFile(std::string_view name, std::string_view directoryList);

// The same search for a folder of that name, where a file was wanted: on
// success name becomes the folder's full path, so that a folder where a
// file is looked for is reported rather than passed over in silence.
bool FindFolderOnSearchPath(std::string& name, std::string_view searchList);

// Takes the first word (blank-, comma-, semicolon-, tab- or "="-separated,
// or a double-quoted text) off the front of s.
CountedString<80> NextWord(CountedString<80>& s);

// True when an ordinary file (read-only counts) of that name exists.
bool FileExists(std::string_view name);

// True when anything (a file or a folder) has that name.
bool NameExists(std::string_view name);

}  // namespace quentaro
