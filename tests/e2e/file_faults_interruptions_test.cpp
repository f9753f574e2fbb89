// The command-line mode of the real program ended by signals and kills at
// any moment: no file is ever torn, no unfinished copy stays behind, and the
// next run clears what a killed one left.
#include <sys/file.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "e2e/file_faults_test.h"

namespace quentaro::e2e {
namespace {

// A CONFIG.OPT whose read never returns: a run blocks reading it, with the
// new CONFIG.SYS unfinished.
class BlockedRunTest : public FileFaultsTest {
 protected:
  void SetUp() override {
    FileFaultsTest::SetUp();
    InDirectory("WORK");
    options_.environment["QUENTARO_PATH"] = "C:\\WORK";
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    WriteFile(C("WORK/AUTOEXEC.OPT"), " @ECHO OFF\r\n");
    WriteFile(C("WORK/CONFIG.OPT"), " FILES=20\r\n");
    AddFaultInjection(options_, "QUENTARO_TEST_STALL_READ", "CONFIG.OPT");
  }

  // Starts `B+` and waits until it blocks with its unfinished copy made.
  pid_t StartBlockedRun() {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = StartProgram({"B+"}, options_, null, null, null);
    close(null);
    const long long deadline = SteadyMilliseconds() + 20000;
    while (Temporaries(C("")).empty() && SteadyMilliseconds() < deadline) usleep(1000);
    EXPECT_EQ(Temporaries(C("")).size(), 1u);
    return child;
  }

  // The run ended having saved the data file and nothing else: every other
  // file is as it was, and no unfinished copy is left.
  void ExpectSavedAndNothingElse() {
    std::string saved = DataFileImage('\x44');
    saved[32] = 1;
    EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), saved);
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
    EXPECT_FALSE(PathExists(C("AUTOEXEC.BAT")));
    EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
  }
};

// Ctrl+C in the shell ends the command-line mode as SIGTERM does; so does
// every signal whose default ends the process. Core-dumping ones are left
// out (they would leave a core file).
TEST_F(BlockedRunTest, SignalsThatEndTheRunLeaveNoUnfinishedCopy) {
  const int signals[] = {SIGHUP,  SIGINT,    SIGTERM,   SIGUSR1,      SIGUSR2,
                         SIGALRM, SIGPIPE,   SIGVTALRM, SIGPROF,      SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
  for (const int number : signals) {
    SCOPED_TRACE(strsignal(number));
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    const pid_t child = StartBlockedRun();
    kill(child, number);
    EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + number);
    ExpectSavedAndNothingElse();
  }
}

// What `timeout` and process-group kills do: a second signal while the
// first is being handled.
TEST_F(BlockedRunTest, ASecondSignalDuringTheCleanUpLeavesNothingEither) {
  for (int round = 0; round < 5; ++round) {
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    const pid_t child = StartBlockedRun();
    // Signals keep coming until the run has ended, so some land while the
    // first one is being handled.
    int status = 0;
    const long long deadline = SteadyMilliseconds() + 20000;
    while (waitpid(child, &status, WNOHANG) == 0 && SteadyMilliseconds() < deadline) {
      kill(child, round % 2 == 0 ? SIGTERM : SIGINT);
    }
    status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
    ExpectSavedAndNothingElse();
  }
}

// A run killed outright leaves its copy; the next replacement of that file
// removes it, and only names of exactly that form that nobody holds.
TEST_F(BlockedRunTest, TheNextRunRemovesWhatAKilledRunLeft) {
  const pid_t child = StartBlockedRun();
  kill(child, SIGKILL);
  EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + SIGKILL);
  const std::vector<std::string> left = Temporaries(C(""));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".CONFIG.SYS.")) << left[0];

  WriteFile(C(".CONFIG.SYS.abc"), "not of the form");
  WriteFile(C(".CONFIG.SYS.ABCDEFG"), "not of the form");
  WriteFile(C(".AUTOEXEC.BAT.Held01"), "another run's, still being written");
  const int held = open(C(".AUTOEXEC.BAT.Held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  options_.environment.erase("QUENTARO_TEST_STALL_READ");
  WriteFile(C("WORK/CONFIG.OPT"), " FILES=30\r\n");

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "FILES=30\r\n");
  std::vector<std::string> expected = {".AUTOEXEC.BAT.Held01", ".CONFIG.SYS.ABCDEFG",
                                       ".CONFIG.SYS.abc"};
  std::vector<std::string> remaining = Temporaries(C(""));
  std::sort(remaining.begin(), remaining.end());
  EXPECT_EQ(remaining, expected);
  close(held);
}

// SIGKILL at moments spread over whole runs: every file is whole, old or
// new, after each; the run after the last kill clears what the kills left.
TEST_F(LargeRunTest, KillsAtAnyMomentLeaveEveryFileWhole) {
  WriteFiles(384 << 10);
  const long long start = SteadyMilliseconds();
  ASSERT_EQ(Run({"B+"}).status, 0);
  const long long runMilliseconds = std::max(1LL, SteadyMilliseconds() - start);
  ExpectDataFileWhole();
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, false));

  std::mt19937 random(20261223);
  std::uniform_int_distribution<long long> moment(0, runMilliseconds * 1200);  // microseconds
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::string oldConfig = ReadFile(C("CONFIG.SYS"));
    const std::string oldAutoexec = ReadFile(C("AUTOEXEC.BAT"));
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = StartProgram({round % 2 == 0 ? "B-" : "B+", round % 3 == 0 ? "C+" : "C-"},
                                     options_, null, null, null);
    close(null);
    usleep(static_cast<useconds_t>(moment(random)));
    kill(child, SIGKILL);
    WaitForProgram(child, SteadyMilliseconds() + 60000);
    ExpectDataFileWhole();
    ExpectOldOrWhole(C("CONFIG.SYS"), oldConfig, config_);
    ExpectOldOrWhole(C("AUTOEXEC.BAT"), oldAutoexec, autoexec_);
  }
  ASSERT_EQ(Run({"B+", "C+"}).status, 0);
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), GeneratedFrom(autoexec_, true, true));
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

}  // namespace
}  // namespace quentaro::e2e
