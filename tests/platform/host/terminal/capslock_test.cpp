#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/bios_keyboard.h"

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

namespace quentaro::platform {
namespace {

class CapsLockTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("QUENTARO_CAPSLOCK"); }
};

TEST_F(CapsLockTest, TheVariableSetsTheState) {
  setenv("QUENTARO_CAPSLOCK", "on", 1);
  EXPECT_EQ(HostShiftFlags(), ShiftCapsLock);
  setenv("QUENTARO_CAPSLOCK", "off", 1);
  EXPECT_EQ(HostShiftFlags(), 0);
  setenv("QUENTARO_CAPSLOCK", "ON", 1);
  EXPECT_EQ(HostShiftFlags(), ShiftCapsLock);
}

TEST_F(CapsLockTest, AChangeUnderTheVariableIsKeptInTheProcess) {
  setenv("QUENTARO_CAPSLOCK", "on", 1);
  ASSERT_EQ(HostShiftFlags(), ShiftCapsLock);
  SetHostShiftFlags(HostShiftFlags() & ~ShiftCapsLock);
  EXPECT_EQ(HostShiftFlags(), 0);
  EXPECT_EQ(HostShiftFlags(), 0);
  // A new value of the variable is a new state.
  setenv("QUENTARO_CAPSLOCK", "off", 1);
  EXPECT_EQ(HostShiftFlags(), 0);
  setenv("QUENTARO_CAPSLOCK", "on", 1);
  EXPECT_EQ(HostShiftFlags(), ShiftCapsLock);
}

// True when the tests run on a Linux virtual console, whose own Caps Lock
// state the program would read.
bool OnVirtualConsole() {
#ifdef __linux__
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char flags = 0;
  const bool console = ioctl(fd, KDGKBLED, &flags) == 0 || ioctl(fd, KDGETLED, &flags) == 0;
  close(fd);
  return console;
#else
  return false;
#endif
}

TEST_F(CapsLockTest, WhereNothingTellsTheStateItIsOff) {
  if (OnVirtualConsole()) GTEST_SKIP() << "the console's own Caps Lock would be read";
  // No variable, or a value that is neither "on" nor "off".
  for (const char* value : {static_cast<const char*>(nullptr), "", "yes", "1"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    if (value == nullptr)
      unsetenv("QUENTARO_CAPSLOCK");
    else
      setenv("QUENTARO_CAPSLOCK", value, 1);
    EXPECT_EQ(HostShiftFlags(), 0);
    SetHostShiftFlags(ShiftCapsLock);  // nowhere to switch it on
    EXPECT_EQ(HostShiftFlags(), 0);
  }
}

}  // namespace
}  // namespace quentaro::platform
