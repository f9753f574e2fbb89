#include "core/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/option_store.h"
#include "platform/bios_keyboard.h"
#include "platform/environment.h"
#include "platform/program.h"
#include "screen/display.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/switches.h"
#include "support/editor_support.h"
#include "support/fake_platform.h"
#include "support/temp_drive.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

// Options: A on, B off, C on; set 3 has only Z on.
void PrepareStore() {
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  OptionOf('A').flag = 1;
  OptionOf('C').flag = 1;
  SetOf('3').flags['Z' - 'A'] = 1;
  SetOf('0').flags['B' - 'A'] = 1;
  SetOf('1').flags['Y' - 'A'] = 1;
}

using fake::OnLetters;

struct ArgumentsCase {
  const char* tail;
  const char* onAfter;
};

std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) {
  return out << "'" << c.tail << "'";
}

class RunCommandLineTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(RunCommandLineTest, AppliesArgumentsInOrder) {
  PrepareStore();
  CommandTail = GetParam().tail;
  RunAborted = true;
  RunCommandLine();
  EXPECT_FALSE(RunAborted);
  EXPECT_EQ(OnLetters(), GetParam().onAfter) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCommandLineTest,
    testing::Values(ArgumentsCase{" B+", "ABC"}, ArgumentsCase{" c-", "A"},
                    ArgumentsCase{" A*", "C"}, ArgumentsCase{" A", "C"},      // alone: toggles
                    ArgumentsCase{" B*", "ABC"}, ArgumentsCase{" AB", "AC"},  // ignored
                    ArgumentsCase{" A+++", "AC"}, ArgumentsCase{" /L3", "Z"},
                    ArgumentsCase{" /L", "B"}, ArgumentsCase{" /Lx", "B"},
                    ArgumentsCase{" /L0", "B"}, ArgumentsCase{" /L12", "Y"},
                    ArgumentsCase{" /l3", "Z"}, ArgumentsCase{" /C", ""},
                    ArgumentsCase{" /C A+ B+", "AB"}, ArgumentsCase{" /BW /R /NOS", "AC"},
                    ArgumentsCase{" 1+ ? - /", "AC"},
                    ArgumentsCase{"\tB+\x01\x02"
                                  "c-  ",
                                  "AB"},  // control codes separate
                    ArgumentsCase{"", "AC"}));

TEST(RunCommandLineSetsTest, SaveStoresFlagsButNotTheName) {
  PrepareStore();
  SetOf('2').name = "Games";
  CommandTail = " /C A+ /S2";
  RunCommandLine();
  EXPECT_EQ(SetOf('2').name.Str(), "Games");
  for (int i = 0; i < OptionCount; ++i) EXPECT_EQ(SetOf('2').flags[i], i == 0 ? 1 : 0);

  CommandTail = " /S";  // set 0
  OptionOf('Q').flag = 1;
  RunCommandLine();
  EXPECT_EQ(SetOf('0').flags['Q' - 'A'], 1);
  EXPECT_EQ(SetOf('0').flags['B' - 'A'], 0);
}

TEST(ArgumentsTest, WordsAreSeparatedByCodesUpTo32) {
  CommandTail = "  one\ttwo \"three four\"";
  EXPECT_EQ(ArgumentCount(), 4);  // quotes have no meaning
  EXPECT_EQ(Argument(1), "one");
  EXPECT_EQ(Argument(3), "\"three");
  EXPECT_EQ(Argument(4), "four\"");
  EXPECT_EQ(Argument(5), "");
  CommandTail = "";
  EXPECT_EQ(ArgumentCount(), 0);
}

// ---- Start-up ----

void SetArguments(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "quentaro");
  platform::SetProgramArguments(static_cast<int>(arguments.size()), arguments.data());
}

class DriverStartTest : public testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    drives_ = testing_support::MapTempDrives("C");
  }
  void TearDown() override {
    SetArguments({});
    CommandTail = "";
    testing_support::RemoveTempDrives(drives_);
    fake::Restore();
  }
  testing_support::TempDrives drives_;
};

TEST_F(DriverStartTest, ModulesStartInAnOrderLaterOnesCanRelyOn) {
  SetArguments({"/NOS", "/NOF"});
  CommandTail = "";
  StartModules();
  // The command tail is copied before the display setup reads its switches.
  EXPECT_EQ(CommandTail.Str(), " /NOS /NOF");
  EXPECT_TRUE(SoundOff);
  EXPECT_FALSE(FlushTypeAhead);
  // The windows set their message colours over the screen's defaults, and
  // leave the other entries as the screen set them.
  EXPECT_EQ(GetPaletteEntry(24), 0x4707);
  EXPECT_EQ(GetPaletteEntry(25), 0x4707);
  EXPECT_EQ(GetPaletteEntry(26), 0x7F7F);
  EXPECT_EQ(GetPaletteEntry(2), 0x700F);
  EXPECT_NE(fake::BreakHandler(), nullptr);

  // The exit chain, newest first, as Halt walks it: the windows' hook
  // (which brings back the screen from before the first window) runs before
  // the screen's own.
  std::vector<platform::ExitProcedure> chain;
  while (platform::ExitProc != nullptr && chain.size() < 16) {
    const platform::ExitProcedure hook = platform::ExitProc;
    platform::ExitProc = nullptr;
    chain.push_back(hook);
    hook();
  }
  EXPECT_EQ(platform::ExitProc, nullptr);
  auto position = [&](platform::ExitProcedure hook) {
    int found = -1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      if (chain[i] == hook) {
        EXPECT_EQ(found, -1) << "a hook is in the chain twice";
        found = static_cast<int>(i);
      }
    }
    return found;
  };
  const int windows = position(CloseAllWindows);
  const int screen = position(ScreenExitHandler);
  ASSERT_GE(windows, 0);
  ASSERT_GE(screen, 0);
  EXPECT_LT(windows, screen);
}

// The Caps Lock state and the data file name as the program ends.
void ReportAtExit() {
  std::fprintf(stderr, "[shift %02X, data '%s']", static_cast<unsigned>(fake::ShiftFlags()),
               DataFileName.c_str());
}

// The whole driver with the given arguments and shift state, without a
// terminal, ending through the exit chain.
void RunDriverWith(std::vector<const char*> arguments, std::uint8_t shiftFlags) {
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  SetArguments(std::move(arguments));
  fake::SetShiftFlags(shiftFlags);
  DataFileName = "";
  platform::ExitProc = ReportAtExit;
  RunDriver();
}

using DriverStartDeathTest = DriverStartTest;

TEST_F(DriverStartDeathTest, AutoSwitchGatesOnCapsLockAndSwitchesItOff) {
  const std::uint8_t capsLock = platform::ShiftCapsLock;
  const std::uint8_t shifts = 0x03;  // both Shift keys held: kept as they are
  // Caps Lock off: the end at once, nothing loaded.
  EXPECT_EXIT(RunDriverWith({"/A"}, shifts), testing::ExitedWithCode(0),
              "^\\[shift 03, data ''\\]$");
  EXPECT_EXIT(RunDriverWith({"/a", "B+"}, shifts), testing::ExitedWithCode(0),
              "^\\[shift 03, data ''\\]$");
  // Caps Lock on: switched off, the other flags kept, and on to the editor
  // (which, without a terminal, says so and ends with status 1).
  EXPECT_EXIT(RunDriverWith({"/A"}, capsLock | shifts), testing::ExitedWithCode(1),
              "needs a terminal.*\\[shift 03, data ''\\]");
  // Without "/A" Caps Lock is left alone.
  EXPECT_EXIT(RunDriverWith({"B+"}, capsLock | shifts), testing::ExitedWithCode(0),
              "\\[shift 43, data 'KELMAR.DAT'\\]");
}

}  // namespace
}  // namespace quentaro
