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
