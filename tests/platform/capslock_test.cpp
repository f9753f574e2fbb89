/*
 * Checks how HostShiftFlags answers from QUENTARO_CAPSLOCK: the value gives the Caps Lock bit, and
 * a state stored with SetHostShiftFlags holds until the variable takes another value. The tests
 * share the process environment, so the fixture removes the variable after each one.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/bios_keyboard.h"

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
  // Asked twice: the still unchanged "on" must not bring the bit back at a later call.
  EXPECT_EQ(HostShiftFlags(), 0);
  // A new value of the variable is a new state.
  setenv("QUENTARO_CAPSLOCK", "off", 1);
  EXPECT_EQ(HostShiftFlags(), 0);
  setenv("QUENTARO_CAPSLOCK", "on", 1);
  EXPECT_EQ(HostShiftFlags(), ShiftCapsLock);
}

TEST_F(CapsLockTest, WithoutTheVariableOnlyCapsLockIsReported) {
  unsetenv("QUENTARO_CAPSLOCK");
  EXPECT_EQ(HostShiftFlags() & ~ShiftCapsLock, 0);  // off unless a console says otherwise
}

}  // namespace
}  // namespace quentaro::platform
