// Real temporary directories mapped as DOS drives, for tests of everything
// that reads or writes files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::testing_support {

struct TempDrives {
  std::string root;                      // host folder holding one folder per drive
  std::string Drive(char letter) const;  // host folder of a drive, e.g. root + "/c"
  std::string Path(char letter, const std::string& relative) const;
};

// Creates a fresh folder with drive folders for the given letters, maps them
// through QUENTARO_DRIVES, makes `currentDir` (below drive C) the current
// directory and sets QUENTARO_PATH to path. Fails the test on trouble.
TempDrives MapTempDrives(const std::string& letters = "C", const std::string& currentDir = "",
                         const std::string& path = "");

// Puts the process back in its starting directory and removes the folder.
void RemoveTempDrives(const TempDrives& drives);

void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
std::vector<std::string> ListHostFolder(const std::string& folder);
void MakeHostFolder(const std::string& path);

// Removes a host folder and all below it, read-only folders included.
void RemoveHostFolder(const std::string& path);

// Seconds since the epoch of a local date and time (mktime).
long long LocalTime(int year, int month, int day, int hour, int minute, int second);

// Host modification time, and setting it (seconds since the epoch).
long long HostModificationTime(const std::string& path);
void SetHostModificationTime(const std::string& path, long long seconds);

}  // namespace quentaro::testing_support
