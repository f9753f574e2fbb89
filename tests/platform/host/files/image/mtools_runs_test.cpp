// How mtools processes are started, watched and ended: each run through a
// stand-in on PATH that does what the case needs (exit, die of a signal,
// hang, tell its process group) before, or instead of, the real mtools.
#include "platform/host/files/image/mtools_runs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fat_image.h"
#include "support/mtools_stand_in.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

class MtoolsRunsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing_support::MakeTempFolder();
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "/usr/bin:/bin";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("QUENTARO_MTOOLS_TIMEOUT");
    testing_support::RemoveHostFolder(folder_);
  }

  // A folder of the test's holding a stand-in with body, first on PATH.
  void UseStandIn(const std::string& body) {
    const std::string standIn = folder_ + "/stand-in";
    testing_support::MakeHostFolder(standIn);
    ASSERT_TRUE(testing_support::WriteMtoolsStandIn(standIn, body));
    setenv("PATH", (standIn + ":" + savedPath_).c_str(), 1);
  }

  std::string folder_;
  std::string savedPath_;
};

// A child that died of a signal did not succeed, whatever it wrote before
// it died: its half-made copy must never be moved over a file.
TEST_F(MtoolsRunsTest, OnlyAnExitWithStatusZeroIsASuccess) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  struct Case {
    const char* body;
    bool success;
    int status;
  };
  for (const Case& c :
       {Case{"echo done; exit 0", true, 0}, Case{"exit 3", false, 3},
        Case{"echo half; kill -KILL $$", false, -1}, Case{"echo half; kill -TERM $$", false, -1}}) {
    SCOPED_TRACE(c.body);
    UseStandIn(c.body);
    MtoolsRun run;
    run.arguments = {"mdir"};
    EXPECT_EQ(RunMtools(run), c.success);
    EXPECT_EQ(run.status, c.status);
    EXPECT_FALSE(run.timedOut);
  }
}

// Along PATH, only an executable regular file is mtools: a file without
// the execute permission and a folder named mtools are passed over.
TEST_F(MtoolsRunsTest, ThePathSearchTakesTheFirstExecutableFile) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  const std::string plain = folder_ + "/plain", named = folder_ + "/named";
  testing_support::MakeHostFolder(plain);
  testing_support::WriteHostFile(plain + "/mtools", "#!/bin/sh\necho plain\n");
  ASSERT_EQ(chmod((plain + "/mtools").c_str(), 0644), 0);
  testing_support::MakeHostFolder(named);
  testing_support::MakeHostFolder(named + "/mtools");
  setenv("PATH", (plain + ":" + named).c_str(), 1);
  EXPECT_FALSE(MtoolsInstalled());

  UseStandIn("echo stand-in; exit 0");
  setenv("PATH", (plain + ":" + named + ":" + std::getenv("PATH")).c_str(), 1);
  EXPECT_TRUE(MtoolsInstalled());
  MtoolsRun run;
  run.arguments = {"mdir"};
  EXPECT_TRUE(RunMtools(run)) << run.output;
  EXPECT_EQ(run.output, "stand-in\n");
}

// Each child leads a process group of its own: a Ctrl+C at the terminal
// reaches the program's group, and mtools, which stops where it is on
// SIGINT, must not get it in the middle of a write.
TEST_F(MtoolsRunsTest, EachChildLeadsAProcessGroupOfItsOwn) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  // The fifth field of /proc/PID/stat is the process group.
  UseStandIn("echo $$ $(cut -d' ' -f5 /proc/$$/stat); exit 0");
  std::vector<MtoolsRun> runs(2);
  runs[0].arguments = runs[1].arguments = {"mdir"};
  ASSERT_TRUE(RunMtools(runs));
  for (const MtoolsRun& run : runs) {
    long pid = 0, group = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "%ld %ld", &pid, &group), 2) << run.output;
    EXPECT_EQ(group, pid);
    EXPECT_NE(group, static_cast<long>(getpgrp()));
  }
}

bool ProcessGone(long pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // A zombie is gone too: it only waits for its parent to take its status.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A run past its time limit is killed with everything it started, and its
// failure is the device's not being ready, whether it keeps its output open
// (a child of it holds it) or closed it and goes on. Before the limit
// nothing is killed.
TEST_F(MtoolsRunsTest, ARunPastTheTimeLimitIsKilledWithItsGroup) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  setenv("QUENTARO_MTOOLS_TIMEOUT", "1", 1);
  const std::string pidFile = folder_ + "/sleeper";
  for (const std::string redirect : {"", "exec >/dev/null 2>&1; "}) {
    SCOPED_TRACE(redirect);
    unlink(pidFile.c_str());
    UseStandIn(redirect + "trap '' TERM INT HUP; sleep 600 & echo $! >> '" + pidFile +
               "'; while :; do :; done");
    std::vector<MtoolsRun> runs(2);
    runs[0].arguments = {"mdir"};
    runs[1].arguments = {"minfo"};  // the same stand-in: both hang
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunMtools(runs));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_GE(took, std::chrono::milliseconds(900));
    for (const MtoolsRun& run : runs) {
      EXPECT_TRUE(run.timedOut);
      EXPECT_EQ(run.status, -1);
    }
    EXPECT_EQ(DeviceErrorOf(runs), 2);
    std::istringstream sleepers(testing_support::ReadHostFile(pidFile));
    int count = 0;
    for (long sleeper; sleepers >> sleeper; ++count) {
      if (!ProcessGone(sleeper)) {
        ADD_FAILURE() << "a child's own child was left running";
        kill(static_cast<pid_t>(sleeper), SIGKILL);
      }
    }
    EXPECT_EQ(count, 2);
  }
  UseStandIn("sleep 0.3; exit 4");
  MtoolsRun slow;
  slow.arguments = {"mdir"};
  EXPECT_FALSE(RunMtools(slow));
  EXPECT_EQ(slow.status, 4);
  EXPECT_FALSE(slow.timedOut);
  EXPECT_EQ(DeviceErrorOf(slow), 12);
}

// A gated run that ended before it was let go (killed from outside) fails
// the step; writing its configuration into a pipe nobody reads must not end
// the program.
TEST_F(MtoolsRunsTest, AGatedRunThatEndedBeforeItsReleaseFails) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  for (const std::string body : {"exit 5", "exec 9<&-; kill -KILL $$"}) {
    SCOPED_TRACE(body);
    UseStandIn(body);
    MtoolsRun run;
    run.arguments = {"mmove", "-o", GatedDrivePath({"A.TXT"}), GatedDrivePath({"B.TXT"})};
    ASSERT_TRUE(StartGatedMtools(run));
    ASSERT_TRUE(ProcessGone(run.pid));
    EXPECT_FALSE(ReleaseGatedMtools(run, folder_ + "/none.img", 0));
    EXPECT_EQ(run.status, body == "exit 5" ? 5 : -1);
  }
}

}  // namespace
}  // namespace quentaro::platform
