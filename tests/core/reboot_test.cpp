#include "core/reboot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/program.h"
#include "screen/keyboard.h"
#include "services/probes.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/overlay.h"

namespace quentaro {
namespace {

class RebootTest : public FakePlatformTest {
 protected:
  void SetUp() override {
    FakePlatformTest::SetUp();
    InitWindows();
    fake::SetRestartAnswer(0);  // a restart command is set up
    fake::RecordEveryKey();
  }
  void TearDown() override {
    platform::ExitProc = nullptr;
    FakePlatformTest::TearDown();
  }
  static std::string BoxText(int row) { return fake::KeyMoments().at(0).screen.Text(row, 0, 80); }
};

TEST_F(RebootTest, TheQuestionDecides) {
  for (const char answer : {'y', 'N'}) {
    // The restart of the Y stays recorded through the N.
    fake::ClearRecords();
    fake::RecordEveryKey();
    fake::SetCommandTail(" /R");
    // A key typed before the question cannot answer it.
    fake::PushKeys("Y");
    fake::PushLaterKeys(std::string("x") + answer);
    RebootMachine();
    ASSERT_EQ(fake::KeyMoments().size(), 2u);
    EXPECT_NE(BoxText(11).find("Okay to RESET?"), std::string::npos) << BoxText(11);
    EXPECT_NE(BoxText(13).find("Yes No"), std::string::npos) << BoxText(13);
    EXPECT_EQ(fake::Restarts().size(), 1u) << answer;  // only the Y
    EXPECT_EQ(WindowStack, nullptr);
  }
  EXPECT_EQ(fake::Restarts().at(0), 0x1234);
  EXPECT_EQ(fake::InterruptCount(0x21, 0xDF09), 1) << "the records were cleared before N";
}

TEST_F(RebootTest, RPlusWaitsTwoSecondsAndRMinusAsksAgain) {
  fake::SetCommandTail(" /R+");
  RebootMachine();
  EXPECT_TRUE(fake::KeyMoments().empty());
  EXPECT_EQ(fake::TotalDelay(), 2000u);
  EXPECT_EQ(fake::Restarts().size(), 1u);

  fake::SetCommandTail(" /R+ /R-");
  fake::PushLaterKeys("n");
  RebootMachine();
  EXPECT_EQ(fake::KeyMoments().size(), 1u);
  EXPECT_EQ(fake::Restarts().size(), 1u);
}

// The veto drops the restart without a question or a wait, and says why
// only at the end, once the terminal is given back. In a child process, so
// that the line held for the end goes with it.
void VetoedRestartThenEnd(const char* tail) {
  fake::SetRestartAnswer(1);  // no restart command
  fake::SetCommandTail(tail);
  std::fputs("[asked]", stderr);
  RebootMachine();
  const bool quiet =
      fake::KeyMoments().empty() && fake::TotalDelay() == 0 && fake::Restarts().empty();
  std::fputs(quiet ? "[no question, no wait, no restart]" : "[not dropped]", stderr);
  platform::Halt(0);
}

using RebootDeathTest = RebootTest;

TEST_F(RebootDeathTest, AVetoDropsTheRestartAndSaysSoAtTheEnd) {
  for (const char* tail : {" /R+", " /R"}) {
    EXPECT_EXIT(VetoedRestartThenEnd(tail), testing::ExitedWithCode(0),
                "^\\[asked\\]\\[no question, no wait, no restart\\]quentaro: no restart "
                "command is set: QUENTARO_RESTART names the command that restarts the DOS "
                "machine\n$")
        << tail;
  }
}

TEST_F(RebootTest, MultitaskersRefuseEvenWithRPlus) {
  for (const bool desqview : {true, false}) {
    fake::RecordEveryKey();
    DesqviewPresent = desqview;
    WindowsEnhanced = !desqview;
    fake::SetCommandTail(" /R+");
    fake::PushLaterKeys("x ");  // only the space bar closes the box
    RebootMachine();
    ASSERT_EQ(fake::KeyMoments().size(), 2u);
    EXPECT_NE(BoxText(10).find("Can not reboot when"), std::string::npos) << BoxText(10);
    EXPECT_NE(BoxText(12).find(desqview ? "Running under DESQview" : "Running under Windows"),
              std::string::npos)
        << BoxText(12);
    EXPECT_NE(BoxText(14).find("Press SPACEBAR to continue"), std::string::npos);
  }
  EXPECT_TRUE(fake::Restarts().empty());
  EXPECT_EQ(fake::InterruptCount(0x21, 0xDF09), 0);
  DesqviewPresent = false;
  WindowsEnhanced = false;
}

TEST_F(RebootTest, WithoutATerminalTheAnswerIsNo) {
  platform::BoxesOnScreen = [] { return false; };
  fake::SetCommandTail(" /R");
  testing::internal::CaptureStderr();
  RebootMachine();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quentaro: Okay to RESET?\nquentaro: Yes No: N\n");
  EXPECT_TRUE(fake::Restarts().empty());
  fake::SetCommandTail(" /R+");
  RebootMachine();
  EXPECT_EQ(fake::Restarts().size(), 1u);
}

}  // namespace
}  // namespace quentaro
