/*
 * Checks how host environment variables, program arguments and the clock appear to DOS-style code.
 * The tests change the variables of the test process itself, so SavedVariable objects put the old
 * values back when they go out of scope, even after a failed assertion. PATH is the special name:
 * QUENTARO_PATH replaces it when set, otherwise the host's list is translated through the mapped
 * drives.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

// Saves an environment variable and puts it back afterwards.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    // The value is copied because a later setenv may invalidate what getenv returned. An empty
    // optional means the variable was not set, which differs from set to "".
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_) {
      setenv(name_, value_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> value_;
};

class EnvironmentTest : public testing_support::TempDrivesTest {
 protected:
  SavedVariable path_{"PATH"};
  SavedVariable dosPath_{"QUENTARO_PATH"};
};

TEST_F(EnvironmentTest, HostPathBecomesTheDirectoriesOnMappedDrives) {
  MakeDirectory("c/Bin");
  MakeDirectory("d/Tools/Sub");
  MapDrives("C=c;D=d", "c");
  // A QUENTARO_PATH from the tester's own environment would win over PATH and hide the
  // translation.
  unsetenv("QUENTARO_PATH");
  const std::string hostPath = Host("c/Bin") + ":/usr/bin::" + Host("d") + ":" +
                               Host("d/Tools/Sub") + ":" + Host("outside") + ":" + Host("c");
  setenv("PATH", hostPath.c_str(), 1);
  // Order is kept; /usr/bin, the empty entry and "outside" lie on no mapped drive and drop out. A
  // drive's root keeps its backslash.
  EXPECT_EQ(GetEnvironment("PATH"), "C:\\BIN;D:\\;D:\\TOOLS\\SUB;C:\\");

  setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(GetEnvironment("PATH"), "");
}

TEST_F(EnvironmentTest, QuentaroPathIsTheDosPathWordForWord) {
  MapDrives("C=c", "c");
  setenv("PATH", Host("c").c_str(), 1);
  setenv("QUENTARO_PATH", "C:\\UTIL;d:\\x;;\"quoted\"", 1);
  EXPECT_EQ(GetEnvironment("PATH"), "C:\\UTIL;d:\\x;;\"quoted\"");
  // Set but empty still counts as set: falling back to PATH would give "C:\\" here.
  setenv("QUENTARO_PATH", "", 1);
  EXPECT_EQ(GetEnvironment("PATH"), "");
}

TEST(Environment, OtherNamesAreTheHostVariables) {
  SavedVariable saved("QUENTARO_TEST_VARIABLE");
  setenv("QUENTARO_TEST_VARIABLE", "a b;c", 1);
  EXPECT_EQ(GetEnvironment("QUENTARO_TEST_VARIABLE"), "a b;c");
  unsetenv("QUENTARO_TEST_VARIABLE");
  EXPECT_EQ(GetEnvironment("QUENTARO_TEST_VARIABLE"), "");
}

TEST(Environment, CommandTailIsABlankAndTheArgumentsCutTo127) {
  struct Case {
    std::vector<std::string> arguments;  // after the program name
    std::string tail;
  };
  const std::string long1(100, 'x');
  const std::string long2(100, 'y');
  // An argument brings one blank before it, so the empty one leaves a trailing blank. The last
  // case is 202 characters long and keeps a blank, 100 x, a blank and 25 y.
  const Case cases[] = {
      {{}, ""},
      {{"A"}, " A"},
      {{"/BW", "ab", "-C"}, " /BW ab -C"},
      {{"two words", ""}, " two words "},
      {{long1, long2}, (" " + long1 + " " + long2).substr(0, 127)},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"quentaro"};
    for (const std::string& argument : c.arguments) argv.push_back(argument.c_str());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(ProgramCommandTail().View(), c.tail);
  }
  SetProgramArguments(0, nullptr);
  EXPECT_EQ(ProgramCommandTail().View(), "");
}

TEST(Environment, CurrentDateIsTheHostsLocalDate) {
  // The date is compared only if the day was the same before and after the call; otherwise it
  // tries again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    GetCurrentDate(year, month, day);
    const std::time_t after = std::time(nullptr);
    std::tm local = {};
    localtime_r(&before, &local);
    std::tm later = {};
    localtime_r(&after, &later);
    if (local.tm_mday != later.tm_mday) continue;  // midnight passed meanwhile
    EXPECT_EQ(year, local.tm_year + 1900);
    EXPECT_EQ(month, local.tm_mon + 1);
    EXPECT_EQ(day, local.tm_mday);
    return;
  }
}

}  // namespace
}  // namespace quentaro::platform
