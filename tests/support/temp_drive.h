// Real temporary directories mapped as DOS drives, for tests of everything
// that reads or writes files: free procedures for the tests of the modules
// above the platform, and a small fixture for the file layer's own tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quentaro::testing_support {

struct TempDrives {
  std::string root;                      // host folder holding one folder per drive
  std::string Drive(char letter) const;  // host folder of a drive, e.g. root + "/c"
  std::string Path(char letter, const std::string& relative) const;
};

// A fresh, empty folder of its own below the temporary directory, in its
// canonical form (no links on the way).
std::string MakeTempFolder();

// Maps drives ("C=c;D=d", folders relative to root, which are made; an entry
// that is not of that form, or that names an absolute host path (an image
// file), is passed on as it is), makes cwd
// (relative to root) the current directory and starts the drive map.
// False, with the drive map's message, when that fails.
bool MapDrivesBelow(const std::string& root, const std::string& drives, const std::string& cwd,
                    std::string& errorText);

// Creates a fresh folder with drive folders for the given letters, maps them
// through QUENTARO_DRIVES, makes `currentDir` (below drive C) the current
// directory and sets QUENTARO_PATH to path. Fails the test on trouble.
TempDrives MapTempDrives(const std::string& letters = "C", const std::string& currentDir = "",
                         const std::string& path = "");

// Gives back what a test changed in the process: the starting directory, the
// drive variables and map, the critical-error handler, pending replacements
// and result codes.
void RestoreHostState();

// RestoreHostState, then removes the folder.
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

// Runs body in a forked child (for process limits or identities that must
// not touch the test runner) and returns its exit status, or -1 when it did
// not exit.
template <typename Body>
int RunInChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The file layer's tests: a fresh folder per test, names relative to it.
class TempDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Host(const std::string& relative) const { return base_ + "/" + relative; }
  void MakeDirectory(const std::string& relative) { MakeHostFolder(Host(relative)); }
  // Writes the file, making the folders it needs.
  void WriteHostFile(const std::string& relative, const std::string& bytes);
  std::string ReadHostFile(const std::string& relative) const {
    return testing_support::ReadHostFile(Host(relative));
  }
  // The names in a host directory, hidden ones included.
  std::set<std::string> Listing(const std::string& relative) const;

  bool MapDrives(const std::string& drives, const std::string& cwd, std::string& errorText) {
    return MapDrivesBelow(base_, drives, cwd, errorText);
  }
  void MapDrives(const std::string& drives, const std::string& cwd) {
    std::string errorText;
    ASSERT_TRUE(MapDrives(drives, cwd, errorText)) << errorText;
  }

  std::string base_;
};

}  // namespace quentaro::testing_support
