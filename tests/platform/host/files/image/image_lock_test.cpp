// An image that a running QEMU holds, seen through QEMU's image lock: held
// while the machine runs (whatever way it attached the image), free once it
// ended; the locks of other programs (mtools' own, a run's) are not QEMU's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/files/image/image_probe.h"
#include "support/disk_images.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

class ImageLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::MakeTempFolder();
    image_ = folder_ + "/disk.img";
    testing_support::WriteHostFile(image_, std::string(1474560, '\0'));
    ASSERT_EQ(symlink(image_.c_str(), (folder_ + "/link.img").c_str()), 0);
  }
  void TearDown() override { testing_support::RemoveHostFolder(folder_); }

  std::string folder_;
  std::string image_;
};

TEST_F(ImageLockTest, HeldWhileQemuRunsAndFreeAfterItEnds) {
  QUENTARO_SKIP_WITHOUT(testing_support::MissingQemu());
  const std::vector<std::string> attachments = {
      "format=raw",
      "format=raw,readonly=on",
      "format=raw,if=floppy",
      "format=raw,if=ide,index=1,media=disk",
  };
  for (const std::string& attachment : attachments) {
    SCOPED_TRACE(attachment);
    EXPECT_FALSE(ImageHeldByVirtualMachine(image_));
    testing_support::PausedMachine machine;
    std::string greeting;
    const bool started = StartPausedMachine("file=" + image_ + "," + attachment, machine, greeting);
    if (!started) {
      StopMachine(machine);
      FAIL() << "QEMU did not start: " << greeting;
    }
    EXPECT_TRUE(ImageHeldByVirtualMachine(image_));
    // The lock is the file's, whatever name leads to it.
    EXPECT_TRUE(ImageHeldByVirtualMachine(folder_ + "/link.img"));
    StopMachine(machine);
    EXPECT_FALSE(ImageHeldByVirtualMachine(image_));
  }
}

// A machine that turned its locking off takes no lock: nothing to see.
TEST_F(ImageLockTest, AMachineWithoutLockingIsNotSeen) {
  QUENTARO_SKIP_WITHOUT(testing_support::MissingQemu());
  testing_support::PausedMachine machine;
  std::string greeting;
  const bool started =
      StartPausedMachine("file=" + image_ + ",format=raw,file.locking=off", machine, greeting);
  const bool held = started && ImageHeldByVirtualMachine(image_);
  StopMachine(machine);
  ASSERT_TRUE(started) << greeting;
  EXPECT_FALSE(held);
}

// Another process holds a lock of another kind until the test writes to it.
template <typename Take>
bool HeldWhileAnotherProcessLocks(const std::string& image, Take take) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return true;
  const pid_t holder = fork();
  if (holder == 0) {
    const int handle = open(image.c_str(), O_RDWR);
    const char taken = handle >= 0 && take(handle) ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &taken, 1);
    char byte;
    n = read(release[0], &byte, 1);
    _exit(0);
  }
  char taken = 'n';
  [[maybe_unused]] ssize_t n = read(ready[0], &taken, 1);
  EXPECT_EQ(taken, 'y');
  const bool held = ImageHeldByVirtualMachine(image);
  n = write(release[1], "x", 1);
  waitpid(holder, nullptr, 0);
  for (const int end : {ready[0], ready[1], release[0], release[1]}) close(end);
  return held;
}

bool TakeRecordLock(int handle, int command, short type, off_t start, off_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return fcntl(handle, command, &range) == 0;
}

TEST_F(ImageLockTest, OtherLocksOnTheImageAreNotQemus) {
  EXPECT_FALSE(HeldWhileAnotherProcessLocks(
      image_, [](int handle) { return flock(handle, LOCK_EX | LOCK_NB) == 0; }));
  EXPECT_FALSE(HeldWhileAnotherProcessLocks(
      image_, [](int handle) { return TakeRecordLock(handle, F_SETLK, F_WRLCK, 0, 100); }));
  EXPECT_FALSE(HeldWhileAnotherProcessLocks(
      image_, [](int handle) { return TakeRecordLock(handle, F_OFD_SETLK, F_WRLCK, 300, 512); }));
  // QEMU's own kind: a shared lock on the byte of one permission.
  EXPECT_TRUE(HeldWhileAnotherProcessLocks(
      image_, [](int handle) { return TakeRecordLock(handle, F_OFD_SETLK, F_RDLCK, 201, 1); }));
}

// The test of the lock takes none: QEMU could still start on the image.
TEST_F(ImageLockTest, LookingLeavesNoLockBehind) {
  const int handle = open(image_.c_str(), O_RDWR);
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(ImageHeldByVirtualMachine(image_));
  EXPECT_TRUE(TakeRecordLock(handle, F_OFD_SETLK, F_WRLCK, 0, 0));
  close(handle);
  EXPECT_FALSE(ImageHeldByVirtualMachine("/nonexistent/disk.img"));
}

}  // namespace
}  // namespace quentaro::platform
