#include "support/temp_drive.h"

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

#include <gtest/gtest.h>

#include "platform/files.h"

namespace quentaro::testing_support {

namespace {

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

TempDrives MapTempDrives(const std::string& letters, const std::string& currentDir,
                         const std::string& path) {
  StartingDirectory();
  std::string pattern = (std::filesystem::temp_directory_path() / "quentaro-test-XXXXXX").string();
  TempDrives drives;
  drives.root = mkdtemp(pattern.data());
  std::string mapping;
  for (char letter : letters) {
    MakeHostFolder(drives.Drive(letter));
    if (!mapping.empty()) mapping += ';';
    mapping += letter;
    mapping += '=';
    mapping += drives.Drive(letter);
  }
  setenv("QUENTARO_DRIVES", mapping.c_str(), 1);
  setenv("QUENTARO_PATH", path.c_str(), 1);
  const std::string current = drives.Drive('C') + (currentDir.empty() ? "" : "/" + currentDir);
  MakeHostFolder(current);
  EXPECT_EQ(chdir(current.c_str()), 0);
  std::string error;
  EXPECT_TRUE(platform::InitDrives(error)) << error;
  platform::FetchIoResult();
  return drives;
}

void RemoveTempDrives(const TempDrives& drives) {
  EXPECT_EQ(chdir(StartingDirectory().c_str()), 0);
  RemoveHostFolder(drives.root);
  unsetenv("QUENTARO_DRIVES");
  unsetenv("QUENTARO_PATH");
}

void RemoveHostFolder(const std::string& path) {
  std::error_code ignored;
  // Read-only folders would keep their entries: make them writable first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      chmod(entry.path().c_str(), 0755);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

long long LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm when = {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  when.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&when));
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool HostFileExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListHostFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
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
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace quentaro::testing_support
