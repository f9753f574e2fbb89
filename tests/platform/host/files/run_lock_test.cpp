#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

class RunLockTest : public testing_support::TempDrivesTest {
 protected:
  void TearDown() override {
    ReleaseDataFileLocks();
    TempDrivesTest::TearDown();
  }

  // True when another process could take the folder's lock right now.
  bool FolderFree(const std::string& relative) {
    const std::string folder = Host(relative);
    return testing_support::RunInChild([&folder] {
             const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
             return handle >= 0 && flock(handle, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
           }) == 0;
  }
};

int ReleaseRequest = -1;  // the holder gives the lock up when this is written to
int Notices = 0;
std::string NoticeName;

void AskTheHolderToRelease(std::string_view dosName) {
  ++Notices;
  NoticeName = dosName;
  [[maybe_unused]] const ssize_t n = write(ReleaseRequest, "x", 1);
}

TEST_F(RunLockTest, ASecondRunWaitsOnceAndThenHoldsTheLock) {
  MapDrives("C=c", "c/work");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    LockDataFile("KELMAR.DAT");  // not there yet: its folder is locked all the same
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    char byte;
    n = read(release[0], &byte, 1);
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_FALSE(FolderFree("c/work"));

  ReleaseRequest = release[1];
  Notices = 0;
  LockDataFile("C:\\WORK\\KELMAR.DAT", AskTheHolderToRelease);
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(NoticeName, "C:\\WORK\\KELMAR.DAT");
  EXPECT_FALSE(FolderFree("c/work"));

  // The same folder again: nothing to wait for, no second notice.
  LockDataFile("kelmar.dat", AskTheHolderToRelease);
  EXPECT_EQ(Notices, 1);

  ReleaseDataFileLocks();
  EXPECT_TRUE(FolderFree("c/work"));
  int status = 0;
  waitpid(holder, &status, 0);
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// Whether a run that asks for the lock of second waits for one that holds
// the lock of first (in a child process). A run that does not wait is
// told nothing and gives the holder its leave itself.
bool SecondWaitsForFirst(const char* first, const char* second) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return false;
  const pid_t holder = fork();
  if (holder == 0) {
    LockDataFile(first);
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    char byte;
    n = read(release[0], &byte, 1);
    _exit(0);
  }
  char byte;
  const bool started = read(ready[0], &byte, 1) == 1;
  ReleaseRequest = release[1];
  Notices = 0;
  LockDataFile(second, AskTheHolderToRelease);
  const bool waited = Notices == 1;
  if (!waited) {
    [[maybe_unused]] const ssize_t n = write(release[1], "x", 1);
  }
  ReleaseDataFileLocks();
  int status = 0;
  waitpid(holder, &status, 0);
  for (const int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  return started && waited;
}

// Runs that reach one data file through links in different folders take one
// lock: the lock of the folder that really holds the file (also when it is
// not there yet), and for hard links the file's own as well.
TEST_F(RunLockTest, NamesOfOneFileShareItsLockWhateverLinksLeadThere) {
  MapDrives("C=c", "c");
  for (const char* folder : {"c/one", "c/two", "c/real", "c/mid", "c/later"}) {
    MakeDirectory(folder);
  }
  WriteHostFile("c/real/KELMAR.DAT", "x");
  const auto link = [this](const char* target, const char* name) {
    ASSERT_EQ(symlink(target, Host(name).c_str()), 0) << name;
  };
  link("../real/KELMAR.DAT", "c/one/KELMAR.DAT");
  link("../real/KELMAR.DAT", "c/two/KELMAR.DAT");
  link("../mid/KELMAR.DAT", "c/one/CHAIN.DAT");
  link("../real/KELMAR.DAT", "c/mid/KELMAR.DAT");
  link("../later/KELMAR.DAT", "c/one/LATER.DAT");  // a file not made yet
  link("../later/KELMAR.DAT", "c/two/LATER.DAT");
  link("real", "c/linked");  // a linked folder
  ASSERT_EQ(::link(Host("c/real/KELMAR.DAT").c_str(), Host("c/one/HARD.DAT").c_str()), 0);
  ASSERT_EQ(::link(Host("c/real/KELMAR.DAT").c_str(), Host("c/two/HARD.DAT").c_str()), 0);
  WriteHostFile("c/one/OWN.DAT", "x");
  WriteHostFile("c/two/OWN.DAT", "y");
  struct Case {
    const char* what;
    const char* first;
    const char* second;
    bool shared;
  };
  const Case cases[] = {
      {"links in two folders", "C:\\ONE\\KELMAR.DAT", "C:\\TWO\\KELMAR.DAT", true},
      {"a link and the file", "C:\\ONE\\KELMAR.DAT", "C:\\REAL\\KELMAR.DAT", true},
      {"a chain of links", "C:\\ONE\\CHAIN.DAT", "C:\\TWO\\KELMAR.DAT", true},
      {"links to a file not made yet", "C:\\ONE\\LATER.DAT", "C:\\TWO\\LATER.DAT", true},
      {"a linked folder", "C:\\LINKED\\KELMAR.DAT", "C:\\REAL\\KELMAR.DAT", true},
      {"hard links in two folders", "C:\\ONE\\HARD.DAT", "C:\\TWO\\HARD.DAT", true},
      {"two files in two folders", "C:\\ONE\\OWN.DAT", "C:\\TWO\\OWN.DAT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SecondWaitsForFirst(c.first, c.second), c.shared) << c.what;
  }
}

TEST_F(RunLockTest, EachFolderHasItsOwnLockAndAMissingFolderNone) {
  MapDrives("C=c;D=d", "c");
  MakeDirectory("d/util");
  LockDataFile("KELMAR.DAT");
  LockDataFile("D:\\UTIL\\KELMAR.DAT");
  LockDataFile("D:\\GONE\\KELMAR.DAT");  // nothing to lock: the run goes on
  LockDataFile("Q:\\KELMAR.DAT");        // no such drive either
  EXPECT_FALSE(FolderFree("c"));
  EXPECT_FALSE(FolderFree("d/util"));
  EXPECT_TRUE(FolderFree("d"));
  ReleaseDataFileLocks();
  EXPECT_TRUE(FolderFree("c"));
  EXPECT_TRUE(FolderFree("d/util"));
}

}  // namespace
}  // namespace quentaro::platform
