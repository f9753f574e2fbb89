// A fixture for the host file layer: a fresh temporary directory whose
// subdirectories are mapped as DOS drives through QUENTARO_DRIVES. The
// host's current directory, the drive map and the critical-error handler
// are given back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro::platform::tests {

class TempDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    savedDirectory_ = here;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quentaro-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = std::filesystem::canonical(pattern).string();
    FetchIoResult();
  }

  void TearDown() override {
    ASSERT_EQ(chdir(savedDirectory_.c_str()), 0);
    unsetenv("QUENTARO_DRIVES");
    std::string ignored;
    InitDrives(ignored);
    CriticalErrorHandler = StandardCriticalHandler;
    DiscardPendingReplacements();
    FetchIoResult();
    testing_support::RemoveHostFolder(base_);
  }

  // Host path of a name below the temporary directory.
  std::string Host(const std::string& relative) const { return base_ + "/" + relative; }

  void MakeDirectory(const std::string& relative) {
    std::filesystem::create_directories(Host(relative));
  }

  void WriteHostFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string ReadHostFile(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The names in a host directory, hidden ones included.
  std::set<std::string> Listing(const std::string& relative) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Maps the drives ("C=c;D=d", directories relative to the temporary one)
  // and makes cwd (relative as well) the host's current directory.
  bool MapDrives(const std::string& drives, const std::string& cwd, std::string& errorText) {
    std::string mapping;
    std::size_t start = 0;
    while (start <= drives.size()) {
      std::size_t end = drives.find(';', start);
      if (end == std::string::npos) end = drives.size();
      const std::string entry = drives.substr(start, end - start);
      if (start > 0) mapping += ';';
      if (entry.size() > 2 && entry[1] == '=') {
        mapping += entry.substr(0, 2) + Host(entry.substr(2));
        MakeDirectory(entry.substr(2));
      } else {
        mapping += entry;  // passed on as it is, to be refused
      }
      start = end + 1;
    }
    MakeDirectory(cwd);
    setenv("QUENTARO_DRIVES", mapping.c_str(), 1);
    if (chdir(Host(cwd).c_str()) != 0) return false;
    return InitDrives(errorText);
  }

  void MapDrives(const std::string& drives, const std::string& cwd) {
    std::string errorText;
    ASSERT_TRUE(MapDrives(drives, cwd, errorText)) << errorText;
  }

  std::string base_;

 private:
  std::string savedDirectory_;
};

// Runs body in a forked child (for process limits that must not touch the
// test runner) and returns its exit status, or -1 when it did not exit.
template <typename Body>
int RunInChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace quentaro::platform::tests
