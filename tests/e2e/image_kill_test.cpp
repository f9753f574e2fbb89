// Runs on an image drive killed with SIGKILL or SIGTERM at chosen moments:
// at the start of each of the run's mtools processes in turn, and a little
// after it. After every kill each file the run writes is whole, its old
// content or its new one exactly, and fsck.fat finds the file system clean;
// after the whole run that follows, nothing of the killed runs is left in
// their temporary folder.
//
// The program alone is killed, as a user's kill would do: an mtools process
// it started then finishes on its own. The runner of each round is a
// subreaper, so that it waits for those too before the image is looked at.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/disk_images.h"

namespace quentaro::e2e {
namespace {

using testing_support::DiskImage;
using testing_support::DiskLayout;

const char* const WrittenFiles[] = {"KELMAR.DAT", "CONFIG.SYS", "AUTOEXEC.BAT"};

// Templates whose output changes much with option A, so that every file
// changes size by clusters between A+ and A-.
std::string Lines(char selector, const std::string& text, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    lines += selector;
    lines += " REM " + text + " " + std::to_string(i) + " " + std::string(40, '-') + "\r\n";
  }
  return lines;
}

// When a round kills, after the start of an mtools process of the run (at
// once, or a millisecond later), and with which signal: SIGKILL leaves
// everything as it was at that moment, SIGTERM runs the program's handler.
struct KillMoment {
  int afterMicroseconds;
  int signal;
};
const KillMoment KillMoments[] = {{0, SIGKILL}, {1000, SIGKILL}, {0, SIGTERM}, {1000, SIGTERM}};

class ImageKillTest : public DriveTest {
 protected:
  ImageKillTest() : DriveTest("quentaro-kill") {}

  void SetUp() override {
    DriveTest::SetUp();
    trace_ = Path("mtools.trace");
    // What a killed run leaves in its temporary folder stays in the test's.
    std::filesystem::create_directories(Path("tmp"));
    options_.environment["TMPDIR"] = Path("tmp");
    options_.environment["QUENTARO_MTOOLS_TRACE"] = trace_;
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
  }

  std::vector<std::string> Contents(const DiskImage& image) {
    std::vector<std::string> contents;
    for (const char* name : WrittenFiles) {
      std::string bytes;
      contents.push_back(ReadDiskImageFile(image, name, bytes) ? bytes : "(missing)");
    }
    return contents;
  }

  int TraceLines() const {
    std::ifstream in(trace_);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  // Starts the run, sends it `signal` once `starts` mtools processes were
  // started and `afterMicroseconds` more went by, and waits for every
  // process of the run. True when the signal found the program still
  // running (and ended it).
  bool KillRun(const std::vector<std::string>& arguments, int starts, int afterMicroseconds,
               int signal) {
    unlink(trace_.c_str());
    const pid_t runner = fork();
    if (runner == 0) {
      prctl(PR_SET_CHILD_SUBREAPER, 1);
      alarm(60);
      const int null = open("/dev/null", O_RDWR);
      const pid_t program = StartProgram(arguments, options_, null, null, null);
      int status = 0;
      bool ended = false;
      while (!ended && TraceLines() < starts) {
        ended = waitpid(program, &status, WNOHANG) == program;
        if (!ended) usleep(100);
      }
      if (!ended && afterMicroseconds > 0) usleep(afterMicroseconds);
      kill(program, signal);
      if (!ended) waitpid(program, &status, 0);
      while (wait(nullptr) > 0 || errno == EINTR) {
      }
      _exit(WIFSIGNALED(status) && WTERMSIG(status) == signal ? 0 : 1);
    }
    int status = 0;
    waitpid(runner, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string trace_;
};

TEST_F(ImageKillTest, EveryFileIsWholeAndTheFileSystemCleanAfterAKill) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  const std::string config = " FILES=30\r\n" + Lines('A', "with A", 70) + Lines('a', "no A", 5);
  const std::string autoexec = " @ECHO OFF\r\n" + Lines('a', "no A", 90) + Lines('A', "A", 3);
  struct Kind {
    int fatBits;
    DiskLayout layout;
  };
  int killed = 0, rounds = 0;
  for (const Kind kind : {Kind{12, DiskLayout::Whole}, Kind{16, DiskLayout::FirstPartition},
                          Kind{32, DiskLayout::SecondPartition}}) {
    DiskImage image{Path("disk.img"), kind.fatBits, kind.layout};
    SCOPED_TRACE(std::to_string(kind.fatBits) + " " + LayoutName(kind.layout));
    std::string errorText;
    ASSERT_TRUE(MakeDiskImage(
        image, {{"CONFIG.OPT", config, {}, 0}, {"AUTOEXEC.OPT", autoexec, {}, 0}}, errorText))
        << errorText;
    options_.environment["QUENTARO_DRIVES"] = "C=" + image.Mapping();

    // What a whole run of each kind leaves, and how many mtools processes
    // it starts.
    RunResult run = Run({"A-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> minus = Contents(image);
    unlink(trace_.c_str());
    run = Run({"A+"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> plus = Contents(image);
    const int starts = TraceLines();
    ASSERT_GT(starts, 0);
    ASSERT_NE(minus, plus);

    bool wantPlus = false;
    for (int start = 1; start <= starts; ++start) {
      for (const auto [after, signal] : KillMoments) {
        SCOPED_TRACE(std::string(signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " at mtools start " +
                     std::to_string(start) + " + " + std::to_string(after) + " us");
        const std::vector<std::string> before = Contents(image);
        const std::vector<std::string>& target = wantPlus ? plus : minus;
        killed += KillRun({wantPlus ? "A+" : "A-"}, start, after, signal) ? 1 : 0;
        ++rounds;
        const std::vector<std::string> now = Contents(image);
        for (std::size_t i = 0; i < now.size(); ++i) {
          EXPECT_TRUE(now[i] == before[i] || now[i] == target[i])
              << WrittenFiles[i] << " is neither old nor new (" << now[i].size() << " bytes)";
        }
        std::string report;
        EXPECT_TRUE(DiskImageClean(image, report)) << report;
        if (now == target) wantPlus = !wantPlus;
      }
    }
    // A whole run after all that still gives the files it should.
    run = Run({wantPlus ? "A+" : "A-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents(image), wantPlus ? plus : minus);
    std::string left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("tmp"))) {
      left += " " + entry.path().string();
    }
    EXPECT_EQ(left, "") << "private copies of a killed run stay";
    unlink(image.path.c_str());
  }
  std::cout << "[ killed ] " << killed << " of " << rounds << " runs while they ran\n";
  RecordProperty("killed", killed);
  RecordProperty("rounds", rounds);
}

}  // namespace
}  // namespace quentaro::e2e
