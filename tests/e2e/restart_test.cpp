// The restart in the command-line mode without a terminal: "/R+" runs the
// restart command, "/R" takes the safe answer, and without a command there
// is no restart and no word.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

class RestartTest : public DriveTest {
 protected:
  RestartTest() : DriveTest("quentaro-restart") {}
  void SetUp() override {
    DriveTest::SetUp();
    WriteWholeFile(Path("CONFIG.OPT"), "A DEVICE=A.SYS\r\n");
  }
  std::string Marker() const { return Path("restarted"); }
};

TEST_F(RestartTest, RPlusRunsTheCommandAfterTheFilesAreWritten) {
  options_.environment["QUENTARO_RESTART"] = "  cp  " + root_ + "/CONFIG.SYS  " + Marker();
  const RunResult run = RunProgram({"A+", "/R+"}, options_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadWholeFile(Marker()), "DEVICE=A.SYS\r\n");
}

TEST_F(RestartTest, RWithoutATerminalTakesNo) {
  options_.environment["QUENTARO_RESTART"] = "touch " + Marker();
  for (const char* argument : {"/R", "/R+ /R-"}) {
    const RunResult run = RunProgram({"A+", argument}, options_);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "quentaro: Okay to RESET?\nquentaro: Yes No: N\n") << argument;
    EXPECT_FALSE(fs::exists(Marker())) << argument;
  }
}

TEST_F(RestartTest, NoCommandNoRestartAndABadOneEndsWithOne) {
  options_.unset.push_back("QUENTARO_RESTART");
  RunResult run = RunProgram({"A+", "/R+"}, options_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists(root_ + "/CONFIG.SYS"));

  options_.unset.clear();
  options_.environment["QUENTARO_RESTART"] = root_ + "/no-such-restart now";
  run = RunProgram({"A-", "/R+"}, options_);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no-such-restart cannot be started"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(root_ + "/CONFIG.SYS"), "") << "the files were written first";
}

}  // namespace
}  // namespace quentaro::e2e
