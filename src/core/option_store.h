// The user's data: 26 options and 10 option sets, loaded from and saved to
// the data file, and the search along PATH that finds it and the templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// "KELMAR.DAT" until the load finds the file, then its full path. Not cut
// to the 79 characters of a DOS path: on the host a deep folder must still
// name the file that was found.
extern std::string DataFileName;
// The data file's DOS date and time as loaded (0 until then).
extern std::uint32_t DataFileTime;

// The option and set of a letter "A".."Z" and a digit "0".."9".
OptionEntry& OptionOf(char letter);
OptionSet& SetOf(char digit);

void LoadOptionStore();
void SaveOptionStore();

// Looks for name in the current directory and then along the directories
// searchList names (environment variables, or quoted directory lists). On
// success name becomes the file's full path (never cut).
bool FindOnSearchPath(std::string& name, std::string_view searchList);

// The name itself, then each ";"-separated directory of the list; the first
// candidate that exists as a file, as built, or "". A ";" at the end adds
// an empty entry, the root of the current drive.
std::string SearchFile(std::string_view name, std::string_view directoryList);

// Takes the first word (blank-, comma-, semicolon-, tab- or "="-separated,
// or a double-quoted text) off the front of s.
CountedString<80> NextWord(CountedString<80>& s);

// True when an ordinary file (read-only counts) of that name exists.
bool FileExists(std::string_view name);

}  // namespace quentaro
