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
  }
  void TearDown() override { testing_support::RemoveHostFolder(folder_); }

  std::string folder_;
  std::string image_;
};

// A paused machine with no display, the image attached as drive says; its
// monitor on a pipe. QEMU greets on the monitor once it has opened its
// drives, so the lock is there when Start returns true.
struct Machine {
  pid_t pid = -1;
  int monitor = -1;  // what QEMU says
  int input = -1;    // QEMU's input, open until the machine is stopped
};

bool Start(const std::string& drive, Machine& machine, std::string& greeting) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return false;
  machine.pid = fork();
  if (machine.pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    dup2(in[0], 0);
    close(out[0]);
    close(in[1]);
    // The monitor waits on its input until the test ends the machine.
    alarm(120);
    execlp("qemu-system-i386", "qemu-system-i386", "-S", "-display", "none", "-nodefaults",
           "-monitor", "none", "-qmp", "stdio", "-drive", drive.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  machine.monitor = out[0];
  machine.input = in[1];
  greeting.clear();
  char c = 0;
  while (read(machine.monitor, &c, 1) == 1 && c != '\n') greeting += c;
  return greeting.find("\"QMP\"") != std::string::npos;
}

void Stop(Machine& machine) {
  if (machine.pid > 0) {
    kill(machine.pid, SIGTERM);
    int status = 0;
    waitpid(machine.pid, &status, 0);
  }
  if (machine.monitor >= 0) close(machine.monitor);
  if (machine.input >= 0) close(machine.input);
  machine = Machine{};
}

TEST_F(ImageLockTest, HeldWhileQemuRunsAndFreeAfterItEnds) {
  QUENTARO_SKIP_WITHOUT(testing_support::MissingTool("qemu-system-i386", "qemu-system-x86"));
  const std::vector<std::string> attachments = {
      "format=raw",
      "format=raw,readonly=on",
      "format=raw,if=floppy",
      "format=raw,if=ide,index=1,media=disk",
  };
  for (const std::string& attachment : attachments) {
    SCOPED_TRACE(attachment);
    EXPECT_FALSE(ImageHeldByVirtualMachine(image_));
    Machine machine;
    std::string greeting;
    const bool started = Start("file=" + image_ + "," + attachment, machine, greeting);
    if (!started) {
      Stop(machine);
      FAIL() << "QEMU did not start: " << greeting;
    }
    EXPECT_TRUE(ImageHeldByVirtualMachine(image_));
    Stop(machine);
    EXPECT_FALSE(ImageHeldByVirtualMachine(image_));
  }
}

// A machine that turned its locking off takes no lock: nothing to see.
TEST_F(ImageLockTest, AMachineWithoutLockingIsNotSeen) {
  QUENTARO_SKIP_WITHOUT(testing_support::MissingTool("qemu-system-i386", "qemu-system-x86"));
  Machine machine;
  std::string greeting;
  const bool started = Start("file=" + image_ + ",format=raw,file.locking=off", machine, greeting);
  const bool held = started && ImageHeldByVirtualMachine(image_);
  Stop(machine);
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
