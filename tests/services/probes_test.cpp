/*
 * Checks how the program detects DESQview and Windows, and how it then yields time, polls keys,
 * plays tones and handles Ctrl-Break. The fake platform logs interrupts, tones and delays, and the
 * tests read these logs instead of touching hardware. InitSystemServices sets DesqviewPresent and
 * WindowsEnhanced from the answers; tests of the later services set those flags directly and skip
 * the probing.
 */
#include "services/probes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/environment.h"
#include "services/switches.h"
#include "support/fake_platform.h"

namespace quentaro {
namespace {

class ProbesTest : public testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  // Puts back a bare program name, so that the arguments of the start-up test do not reach the
  // command tail of a later one.
  void TearDown() override {
    const char* const noArguments[] = {"quentaro"};
    platform::SetProgramArguments(1, noArguments);
    fake::Restore();
  }
};

// The probe is the DOS call that sets the date, with letters in place of a date. Without DESQview,
// DOS refuses it as year 17477, month 83, day 81, and the clock stays as it was.
TEST_F(ProbesTest, DesqviewIsAskedWithTheDateCall) {
  for (bool present : {false, true}) {
    fake::Reset();
    fake::SetDesqview(present);
    InitSystemServices();
    EXPECT_EQ(DesqviewPresent, present);
    const auto& calls = fake::Interrupts();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].number, 0x21);
    EXPECT_EQ(calls[0].registers.ax, 0x2B01);
    EXPECT_EQ(calls[0].registers.cx, 0x4445);  // "DE"
    EXPECT_EQ(calls[0].registers.dx, 0x5351);  // "SQ"
  }
}

// AL values 0x00 and 0x80 mean no enhanced mode, and 0x01 and 0xFF stand for the old Windows/386,
// which does not count here either. Other values carry the major version.
TEST_F(ProbesTest, WindowsAnswers) {
  struct Case {
    std::uint8_t al;
    bool enhanced;
  };
  const Case cases[] = {{0x00, false}, {0x80, false}, {0x01, false}, {0xFF, false},
                        {0x03, true},  {0x04, true},  {0x02, true}};
  for (const Case& c : cases) {
    fake::Reset();
    fake::SetWindowsAnswer(c.al);
    InitSystemServices();
    // The cast prints the answer as a number; a std::uint8_t would come out as a character.
    EXPECT_EQ(WindowsEnhanced, c.enhanced) << int(c.al);
    EXPECT_EQ(fake::InterruptCount(0x2F, 0x1600), 1);
  }
}

TEST_F(ProbesTest, StartUpTestsInOrderThenCopiesTheCommandTail) {
  const char* const arguments[] = {"quentaro", "/BW", "B+"};
  platform::SetProgramArguments(3, arguments);
  InitSystemServices();
  const auto& calls = fake::Interrupts();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].number, 0x21);
  EXPECT_EQ(calls[1].number, 0x2F);
  // The tail leaves out the program name and has a blank before each argument.
  EXPECT_EQ(CommandTail.Str(), " /BW B+");
  EXPECT_TRUE(SwitchPresent("/bw"));
}

// DESQview takes precedence: when both flags are set, only its pause call is made. The total at
// the end also catches an interrupt of some other kind.
TEST_F(ProbesTest, ReleaseTimeSlice) {
  struct Case {
    bool desqview, windows;
    int desqviewPauses, windowsReleases;
  };
  const Case cases[] = {
      {false, false, 0, 0}, {true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desqview << c.windows);
    fake::Reset();
    DesqviewPresent = c.desqview;
    WindowsEnhanced = c.windows;
    ReleaseTimeSlice();
    EXPECT_EQ(fake::InterruptCount(0x15, 0x1000), c.desqviewPauses);
    EXPECT_EQ(fake::InterruptCount(0x2F, 0x1680), c.windowsReleases);
    EXPECT_EQ(fake::Interrupts().size(),
              static_cast<std::size_t>(c.desqviewPauses + c.windowsReleases));
  }
}

TEST_F(ProbesTest, KeyAvailableReleasesTheSliceOnlyWhenNoKeyWaits) {
  WindowsEnhanced = true;
  EXPECT_FALSE(KeyAvailable());
  EXPECT_EQ(fake::InterruptCount(0x2F, 0x1680), 1);
  fake::PushKeys("a");
  EXPECT_TRUE(KeyAvailable());
  // Still 1 from the first poll: a waiting key must not cost the program its time slice.
  EXPECT_EQ(fake::InterruptCount(0x2F, 0x1680), 1);
  EXPECT_EQ(fake::KeysLeft(), 1u);  // the test does not take the key
}

// The duration counts units of 55 milliseconds, so 4 units sound for 220. The program waits that
// time out itself and must leave the speaker off.
TEST_F(ProbesTest, PlayToneOnTheSpeaker) {
  PlayTone(440, 4);
  ASSERT_EQ(fake::Tones().size(), 1u);
  EXPECT_EQ(fake::Tones()[0].frequency, 440);
  EXPECT_EQ(fake::Tones()[0].milliseconds, 220u);
  EXPECT_FALSE(fake::Tones()[0].throughDesqview);
  EXPECT_FALSE(fake::SpeakerIsOn());
  EXPECT_EQ(fake::Delays(), (std::vector<std::uint16_t>{220}));
}

TEST_F(ProbesTest, PlayToneThroughDesqview) {
  DesqviewPresent = true;
  fake::SetDesqview(true);
  PlayTone(880, 3);
  ASSERT_EQ(fake::InterruptCount(0x15, 0x1019), 1);
  const platform::Registers& r = fake::Interrupts().back().registers;
  EXPECT_EQ(r.bx, 880);
  // DESQview gets the duration in the caller's units, not converted to milliseconds.
  EXPECT_EQ(r.cx, 3);
  ASSERT_EQ(fake::Tones().size(), 1u);
  EXPECT_TRUE(fake::Tones()[0].throughDesqview);
  EXPECT_TRUE(fake::Delays().empty());  // DESQview plays it; the program does not wait
}

TEST_F(ProbesTest, CtrlBreakHandlerDoesNothing) {
  ASSERT_EQ(fake::BreakHandler(), nullptr);
  TakeOverCtrlBreak();
  ASSERT_NE(fake::BreakHandler(), nullptr);
  const std::string before = fake::ScreenRowText(0);
  // Calls the installed handler directly, as a Ctrl-Break would.
  fake::BreakHandler()();
  EXPECT_EQ(fake::ScreenRowText(0), before);
  EXPECT_TRUE(fake::Interrupts().empty());
  EXPECT_TRUE(fake::Tones().empty());
}

}  // namespace
}  // namespace quentaro
