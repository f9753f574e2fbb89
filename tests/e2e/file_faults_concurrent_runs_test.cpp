// Runs of the real program at the same time on one data file, also through
// symbolic and hard links in other folders: they take turns, say once that
// they wait, and lose no update.
#include <sys/file.h>

#include <string>
#include <vector>

#include "e2e/file_faults_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

// Two runs started together on one data file: neither change is lost, and
// both start-up files come from the data file as it ends.
TEST_F(LargeRunTest, RunsAtTheSameTimeLoseNoUpdate) {
  WriteFiles(96 << 10);
  RecordProperty("runs that waited", RunPairsTogether(30, {"WORK", "WORK"}));
}

// The same through symbolic links in two folders to the one data file: the
// runs take the one lock of the file they reach, not of the folders that
// hold their links, and lose no update either.
TEST_F(LargeRunTest, RunsThroughLinksInTwoFoldersLoseNoUpdate) {
  WriteFiles(96 << 10);
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_symlink("../WORK/KELMAR.DAT", C(std::string(folder) + "/KELMAR.DAT"));
  }
  RecordProperty("runs that waited", RunPairsTogether(100, {"ONE", "TWO"}));
  EXPECT_TRUE(fs::is_symlink(C("ONE/KELMAR.DAT")));
  EXPECT_TRUE(fs::is_symlink(C("TWO/KELMAR.DAT")));
}

// Hard links in two folders are one file too: a run through one of them
// that is held up in its generation makes a run through the other wait
// until it has ended.
TEST_F(LargeRunTest, RunsThroughHardLinksInTwoFoldersTakeTurns) {
  WriteFiles(4 << 10);
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_hard_link(C("WORK/KELMAR.DAT"), C(std::string(folder) + "/KELMAR.DAT"));
  }
  TakeTurnsInOneAndTwo();
  // The first run's save gave its name a new file; the second saved through
  // its own name, which still held the old one.
  EXPECT_EQ(ReadFile(C("ONE/KELMAR.DAT")), DataFileWith(true, false));
  EXPECT_EQ(ReadFile(C("TWO/KELMAR.DAT")), DataFileWith(false, true));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, false, true));
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
}

// Links in two folders to a data file not made yet: the first run makes it
// through its link, and a run through the other link waits for the first
// (held up in its generation) rather than make a data file of its own, then
// takes its changes up.
TEST_F(LargeRunTest, RunsThroughLinksToADataFileNotMadeYetTakeTurns) {
  WriteFiles(4 << 10);
  fs::remove(C("WORK/KELMAR.DAT"));
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_symlink("../WORK/KELMAR.DAT", C(std::string(folder) + "/KELMAR.DAT"));
  }
  TakeTurnsInOneAndTwo();
  const std::string data = ReadFile(C("WORK/KELMAR.DAT"));
  ASSERT_EQ(data.size(), 1302u);
  EXPECT_EQ(data[1 * 32], 1) << "B, from the first run";
  EXPECT_EQ(data[2 * 32], 1) << "C, from the second";
  EXPECT_TRUE(fs::is_symlink(C("ONE/KELMAR.DAT")));
  EXPECT_TRUE(fs::is_symlink(C("TWO/KELMAR.DAT")));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
}

// A run that finds another at work on its data file says so once and
// waits; Ctrl+C ends the wait, and nothing is written.
TEST_F(LargeRunTest, AWaitingRunSaysSoAndCtrlCEndsIt) {
  WriteFiles(4 << 10);
  const int folder = open(C("WORK").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);  // as another run would hold it
  const std::string errFile = root_ + "/err";
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t child = StartProgram({"B+"}, options_, null, null, err);
  close(null);
  close(err);
  const std::string notice =
      "quentaro: waiting for another run on C:\\WORK\\KELMAR.DAT to finish\n";
  const long long deadline = SteadyMilliseconds() + 20000;
  while (ReadFile(errFile) != notice && SteadyMilliseconds() < deadline) usleep(1000);
  EXPECT_EQ(ReadFile(errFile), notice);
  usleep(20000);  // still waiting, and not saying it again
  EXPECT_EQ(ReadFile(errFile), notice);
  kill(child, SIGINT);
  EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + SIGINT);
  close(folder);
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(false, false));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

// The lock ends with the generation: a run that then waits to restart the
// machine (two seconds with /R+) holds up no other run.
TEST_F(LargeRunTest, ARunWaitingToRestartHoldsUpNoOther) {
  WriteFiles(4 << 10);
  const std::string marker = root_ + "/restarted";
  RunOptions restarting = options_;
  restarting.environment["QUENTARO_RESTART"] = "touch " + marker;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t first = StartProgram({"B+", "/R+"}, restarting, null, null, null);
  close(null);
  const std::string generated = GeneratedFrom(autoexec_, true, false);
  const long long deadline = SteadyMilliseconds() + 20000;
  while (ReadFile(C("AUTOEXEC.BAT")) != generated && SteadyMilliseconds() < deadline) {
    usleep(1000);
  }
  ASSERT_EQ(ReadFile(C("AUTOEXEC.BAT")), generated);

  const RunResult second = Run({"C+"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "") << "the second run waited for the first one's restart";
  EXPECT_EQ(WaitForProgram(first, SteadyMilliseconds() + 20000), 0);
  EXPECT_TRUE(PathExists(marker));
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
}

}  // namespace
}  // namespace quentaro::e2e
