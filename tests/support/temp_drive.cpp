/*
 * Gives tests real host folders that act as DOS drives, and puts the process back afterwards. A
 * temporary root is made, drive folders are created below it, the mapping goes into the
 * environment, and the drive map is then started from the chosen current directory. The working
 * directory, environment variables and platform state belong to the whole process, so restoring
 * them comes before removing the folders. The remaining helpers work on host paths directly,
 * without the drive map.
 */
#include "support/temp_drive.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/files.h"

namespace quentaro::testing_support {

namespace {

// The static is filled on the first call, so that call must come before any chdir. The functions
// that make or map folders therefore call it first and ignore the result.
std::string StartingDirectory() {
  static const std::string start = std::filesystem::current_path().string();
  return start;
}

}  // namespace

std::string TempDrives::Drive(char letter) const {
  return root + "/" + static_cast<char>(std::tolower(letter));
}

std::string TempDrives::Path(char letter, const std::string& relative) const {
  return Drive(letter) + "/" + relative;
}

std::string MakeTempFolder() {
  StartingDirectory();
  // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
  // buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "quentaro-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
    return pattern;
  }
  return std::filesystem::canonical(pattern).string();
}

bool MapDrivesBelow(const std::string& root, const std::string& drives, const std::string& cwd,
                    std::string& errorText) {
  StartingDirectory();
  std::string mapping;
  std::size_t start = 0;
  // "C=c;D=d" gives the entries at 0 to 2 and 4 to 6; start then becomes 8, past the size of 7,
  // and the loop ends. An empty string still makes one pass, with an empty entry.
  while (start <= drives.size()) {
    std::size_t end = drives.find(';', start);
    if (end == std::string::npos) end = drives.size();
    const std::string entry = drives.substr(start, end - start);
    if (start > 0) mapping += ';';
    // "C=c" becomes "C=", root and "/c", while "C=/disk.img" goes through unchanged.
    if (entry.size() > 2 && entry[1] == '=' && entry[2] != '/') {
      mapping += entry.substr(0, 2) + root + "/" + entry.substr(2);
      MakeHostFolder(root + "/" + entry.substr(2));
    } else {
      mapping += entry;
    }
    start = end + 1;
  }
  // The folder must exist before chdir, and both the variable and the directory are set before the
  // drive map starts.
  MakeHostFolder(root + "/" + cwd);
  setenv("QUENTARO_DRIVES", mapping.c_str(), 1);
  if (chdir((root + "/" + cwd).c_str()) != 0) {
    errorText = "cannot enter " + root + "/" + cwd;
    return false;
  }
  const bool mapped = platform::InitDrives(errorText);
  platform::FetchIoResult();
  return mapped;
}

TempDrives MapTempDrives(const std::string& letters, const std::string& currentDir,
                         const std::string& path) {
  TempDrives drives;
  drives.root = MakeTempFolder();
  std::string mapping;
  // Letters "CD" give "C=c;D=d", matching the lower-case folder names that Drive builds.
  for (char letter : letters) {
    if (!mapping.empty()) mapping += ';';
    mapping += letter;
    mapping += '=';
    mapping += static_cast<char>(std::tolower(letter));
  }
  setenv("QUENTARO_PATH", path.c_str(), 1);
  std::string error;
  EXPECT_TRUE(
      MapDrivesBelow(drives.root, mapping, currentDir.empty() ? "c" : "c/" + currentDir, error))
      << error;
  return drives;
}

void RestoreHostState() {
  // Leaves the temporary folder before a caller removes it. The variables are cleared before
  // InitDrives runs again, so the test's mapping is not taken up once more.
  EXPECT_EQ(chdir(StartingDirectory().c_str()), 0);
  unsetenv("QUENTARO_DRIVES");
  unsetenv("QUENTARO_PATH");
  unsetenv("QUENTARO_CWD");
  std::string ignored;
  platform::InitDrives(ignored);
  platform::CriticalErrorHandler = platform::StandardCriticalHandler;
  platform::DiscardPendingReplacements();
  platform::FetchIoResult();
}

void RemoveTempDrives(const TempDrives& drives) {
  RestoreHostState();
  RemoveHostFolder(drives.root);
}

// Maps no drives: a test calls MapDrives itself when it needs them.
void TempDrivesTest::SetUp() {
  base_ = MakeTempFolder();
  platform::FetchIoResult();
}

void TempDrivesTest::TearDown() {
  RestoreHostState();
  RemoveHostFolder(base_);
}

void TempDrivesTest::WriteHostFile(const std::string& relative, const std::string& bytes) {
  MakeHostFolder(std::filesystem::path(Host(relative)).parent_path().string());
  // The qualifier is needed because the member of the same name hides the free function; without
  // it the call would recurse.
  testing_support::WriteHostFile(Host(relative), bytes);
}

std::set<std::string> TempDrivesTest::Listing(const std::string& relative) const {
  const std::vector<std::string> names = ListHostFolder(Host(relative));
  return std::set<std::string>(names.begin(), names.end());
}

void RemoveHostFolder(const std::string& path) {
  std::error_code ignored;
  // Read-only folders would keep their entries: make them writable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    // A folder is visited before the walk enters it, so the new mode is in place in time.
    // is_directory follows links, and the second check keeps chmod off folders that a link points
    // to.
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      chmod(entry.path().c_str(), 0755);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

long long LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm when = {};
  // tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  when.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&when));
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // ASSERT_TRUE returns from this helper only; the calling test runs on, marked as failed.
  ASSERT_TRUE(out.good()) << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so check HostFileExists where the
  // difference matters.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostFileExists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListHostFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator gives names in no fixed order; sorting makes results comparable. A
  // folder that cannot be read gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeHostFolder(const std::string& path) {
  std::filesystem::create_directories(path);
}

long long HostModificationTime(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return -1;
  return static_cast<long long>(info.st_mtime);
}

void SetHostModificationTime(const std::string& path, long long seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  // Access and modification time get the same whole second.
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace quentaro::testing_support
