// The restart in the command-line mode without a terminal: "/R+" runs the
// restart command, "/R" takes the safe answer, and without a command there
// is no restart, and one line at the end says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

const char NoRestartLine[] =
    "quentaro: no restart command is set: QUENTARO_RESTART names the command that restarts the "
    "DOS machine\n";

TEST_F(RestartTest, NoCommandNoRestartAndABadOneEndsWithOne) {
  options_.unset.push_back("QUENTARO_RESTART");
  RunResult run = RunProgram({"A+", "/R+"}, options_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, NoRestartLine);
  EXPECT_TRUE(fs::exists(root_ + "/CONFIG.SYS"));

  options_.unset.clear();
  options_.environment["QUENTARO_RESTART"] = root_ + "/no-such-restart now";
  run = RunProgram({"A-", "/R+"}, options_);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no-such-restart cannot be started"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(root_ + "/CONFIG.SYS"), "") << "the files were written first";
}

// The names in the drive's root that an unfinished replacement has.
std::vector<std::string> UnfinishedCopies(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".KELMAR.DAT.", 0) == 0 || name.rfind(".CONFIG.SYS.", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// A save that fails (the disk full, a write error) still restarts with
// "/R+"; the restart replaces the program, so it drops the unfinished copy
// itself first, as every end does.
TEST_F(RestartTest, ARestartAfterAFailedSaveLeavesNoUnfinishedCopy) {
  struct Case {
    const char* variable;
    const char* value;
    const char* report;
  };
  const Case faults[] = {
      {"QUENTARO_TEST_FILE_SIZE_LIMIT", "1000", "quentaro: I/O Error: Disk is full\n"},
      {"QUENTARO_TEST_DEVICE_ERROR", "EIO-WRITE", "quentaro: Problem: Hardware failure\n"}};
  for (const Case& fault : faults) {
    RunOptions options = options_;
    AddFaultInjection(options, fault.variable, fault.value);
    options.environment["QUENTARO_RESTART"] = "touch " + Marker();
    fs::remove(Marker());
    const RunResult run = RunProgram({"A+", "/R+"}, options);
    EXPECT_NE(run.err.find(fault.report), std::string::npos) << fault.value << run.err;
    EXPECT_TRUE(fs::exists(Marker())) << fault.value << ": the restart command ran";
    EXPECT_EQ(UnfinishedCopies(root_), std::vector<std::string>{}) << fault.value;
    EXPECT_FALSE(fs::exists(Path("KELMAR.DAT"))) << fault.value;
  }
}

// The program ignores SIGXFSZ (a write past the file size limit fails as a
// full disk); the restart command starts with the signals as the program
// found them: here none ignored, none blocked.
TEST_F(RestartTest, TheCommandStartsWithTheProgramsOwnStartUpSignals) {
  options_.environment["QUENTARO_RESTART"] = "grep -E ^Sig(Blk|Ign): /proc/self/status";
  const RunResult run = RunProgram({"A+", "/R+"}, options_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// Blanks alone name no command either: no question, no wait, and the one
// line that says why nothing restarted.
TEST_F(RestartTest, WithoutACommandOneLineSaysSo) {
  struct Case {
    const char* command;  // nullptr: unset
    const char* argument;
  };
  const Case cases[] = {{nullptr, "/R+"}, {"", "/R+"},  {"  ", "/R+"},
                        {" \t ", "/R+"},  {"  ", "/R"}, {"\t", "/r"}};
  for (const Case& c : cases) {
    options_.unset.clear();
    if (c.command == nullptr) {
      options_.unset.push_back("QUENTARO_RESTART");
    } else {
      options_.environment["QUENTARO_RESTART"] = c.command;
    }
    fs::remove(Path("CONFIG.SYS"));
    const std::string label =
        std::string(c.command == nullptr ? "(unset)" : c.command) + " " + c.argument;
    const RunResult run = RunProgram({"A+", c.argument}, options_);
    EXPECT_EQ(run.status, 0) << label;
    EXPECT_EQ(run.err, NoRestartLine) << label;
    EXPECT_EQ(ReadWholeFile(Path("CONFIG.SYS")), "DEVICE=A.SYS\r\n") << label;
  }
}

}  // namespace
}  // namespace quentaro::e2e
