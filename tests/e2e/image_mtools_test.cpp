// The real program on an image drive whose mtools misbehaves: an mtools
// stand-in first on PATH kills the run and does its work late, hangs at a
// chosen step, or tells when it was let go. Every round runs in a runner
// that adopts whatever the program leaves running (a subreaper), so that a
// process left behind is seen, and ended.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "support/fat_image.h"
#include "support/mtools_stand_in.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::GetImageFile;
using testing_support::ImageNames;
using testing_support::PutImageFile;

const char* const WrittenFiles[] = {"KELMAR.DAT", "CONFIG.SYS", "AUTOEXEC.BAT"};

// The same loop in the stand-in wherever a step hangs: it spins and will
// not be stopped but by SIGKILL, as mtools did on a full host.
const std::string Spin = "trap '' TERM INT HUP; while :; do :; done";

struct Round {
  std::vector<int> statuses;  // each program's, as RunProgram gives them (-1: killed at 40 s)
  int leftBehind = 0;         // processes still running after the last ended
};

class ImageMtoolsTest : public DriveTest {
 protected:
  ImageMtoolsTest() : DriveTest("quentaro-image-mtools") {}

  void SetUp() override {
    DriveTest::SetUp();
    QUENTARO_REQUIRE_IMAGE_TOOLS();
    image_ = Path("c.img");
    log_ = Path("mtools.log");
    fs::create_directories(Path("elsewhere"));
    fs::create_directories(Path("tmp"));
    fs::create_directories(Path("stand-in"));
    options_.workingDirectory = Path("elsewhere");  // on no drive
    options_.environment["QUENTARO_DRIVES"] = "C=" + image_;
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    options_.environment["TMPDIR"] = Path("tmp");
    ASSERT_TRUE(testing_support::MakeFatImage(image_));
    ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.OPT", " FILES=30\r\nA DEVICE=A.SYS\r\n"));
    ASSERT_TRUE(PutImageFile(image_, "::/AUTOEXEC.OPT", " @ECHO OFF\r\na ECHO NO A\r\n"));
  }

  // From now on mtools is the stand-in with body (every call is logged
  // first, with the RUN of the program's environment).
  void UseStandIn(const std::string& body) {
    ASSERT_TRUE(testing_support::WriteMtoolsStandIn(Path("stand-in"),
                                                    "echo \"$RUN $*\" >> '" + log_ + "'\n" + body));
    options_.environment["PATH"] = Path("stand-in") + ":/usr/bin:/bin";
  }

  std::vector<std::string> Contents() const {
    std::vector<std::string> contents;
    for (const char* name : WrittenFiles) {
      contents.push_back(GetImageFile(image_, std::string("::/") + name).value_or("(missing)"));
    }
    return contents;
  }

  std::vector<std::string> LogLines() const {
    std::ifstream in(log_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  bool ImageClean() {
    std::string report;
    const bool clean = testing_support::FileSystemClean(image_, &report);
    EXPECT_TRUE(clean) << report;
    return clean;
  }

  // Runs each argument list as one program, the next at once after the
  // last ended, in a runner that adopts what they leave; the standard error
  // of run i goes to err-i. A program still running after 40 seconds is
  // killed. Then waits up to three seconds for what is left, and kills it.
  Round RunInRunner(const std::vector<std::vector<std::string>>& runs) {
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t runner = fork();
    if (runner == 0) {
      close(report[0]);
      prctl(PR_SET_CHILD_SUBREAPER, 1);
      const int null = open("/dev/null", O_RDWR);
      std::vector<int> statuses;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        RunOptions options = options_;
        options.environment["RUN"] = std::to_string(i + 1);
        const std::string err = Path("err-" + std::to_string(i + 1));
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t program = StartProgram(runs[i], options, null, null, errFd);
        close(errFd);
        statuses.push_back(WaitForProgram(program, SteadyMilliseconds() + 40000));
      }
      int left = 0;
      for (int wait = 0; wait < 300; ++wait) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0) break;  // nothing left
        if (ended == 0) usleep(10000);
      }
      std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
      for (long pid; children >> pid;) {
        ++left;
        kill(static_cast<pid_t>(pid), SIGKILL);
        kill(-static_cast<pid_t>(pid), SIGKILL);
      }
      while (wait(nullptr) > 0 || errno == EINTR) {
      }
      statuses.push_back(left);
      [[maybe_unused]] ssize_t n = write(report[1], statuses.data(), statuses.size() * sizeof(int));
      _exit(0);
    }
    close(report[1]);
    std::vector<int> values(runs.size() + 1, -1);
    [[maybe_unused]] ssize_t n = read(report[0], values.data(), values.size() * sizeof(int));
    close(report[0]);
    waitpid(runner, nullptr, 0);
    Round round;
    round.statuses.assign(values.begin(), values.end() - 1);
    round.leftBehind = values.back();
    return round;
  }

  std::string Err(int run) const { return ReadWholeFile(Path("err-" + std::to_string(run))); }

  std::string image_;
  std::string log_;
};

// Whether a logged call writes the image: a copy into it, a move, a
// removal, an attribute set ("mattrib -i IMAGE +h ::/NAME").
bool IsWrite(const std::string& logLine) {
  for (const char* step : {"mcopy -m -o", " mmove ", " mdel "}) {
    if (logLine.find(step) != std::string::npos) return true;
  }
  return logLine.find(" mattrib ") != std::string::npos &&
         (logLine.find(" +") != std::string::npos || logLine.find(" -a") != std::string::npos);
}

// The run is killed at its first copy into the image, and that copy is
// done late, after the kill: the next run, started at once, waits for it
// (saying so) and writes only once it is done; the image ends clean, with
// the second run's files whole and no temporary file left over.
TEST_F(ImageMtoolsTest, TheNextRunWaitsForTheWorkOfAKilledRun) {
  RunResult whole = RunProgram({"A+"}, options_);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> plus = Contents();
  whole = RunProgram({"A-"}, options_);
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_NE(Contents(), plus);

  const std::string mark = Path("kill-once");
  WriteWholeFile(mark, "");
  // Its arguments: -c mcopy -m -o -i IMAGE HOSTCOPY ::/~Qnnnnnn.TMP. The
  // host copy is taken first, as mtools would have it open: the next run
  // removes the killed run's private copies.
  const std::string copy = Path("late-copy");
  UseStandIn("case \"$*\" in *'mcopy -m -o'*) if [ -e '" + mark + "' ]; then rm -f '" + mark +
             "'; cp \"$7\" '" + copy +
             "'; kill -KILL $PPID; sleep 2; \"$real\" -c mcopy -m -o -i \"$6\" '" + copy +
             "' \"$8\"; s=$?; echo \"late work done $s\" >> '" + log_ + "'; exit $s; fi;; esac");
  const Round round = RunInRunner({{"A+"}, {"A+"}});
  ASSERT_EQ(round.statuses.size(), 2u);
  EXPECT_EQ(round.statuses[0], 128 + SIGKILL);
  EXPECT_EQ(round.statuses[1], 0) << Err(2);
  EXPECT_NE(Err(2).find("waiting for another run"), std::string::npos) << Err(2);
  const std::vector<std::string> lines = LogLines();
  std::size_t late = lines.size(), firstWrite = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("late work done")) late = i;
    if (lines[i].starts_with("2 ") && IsWrite(lines[i]) && firstWrite == lines.size()) {
      firstWrite = i;
    }
  }
  ASSERT_LT(late, lines.size()) << "the stand-in's late work never ran";
  EXPECT_EQ(lines[late], "late work done 0");  // its copy went into the image
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  EXPECT_LT(late, firstWrite) << "the second run wrote while the first run's copy went on:\n"
                              << log;
  EXPECT_EQ(Contents(), plus);
  std::vector<std::string> names = ImageNames(image_, "::/");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "AUTOEXEC.OPT", "CONFIG.OPT",
                                             "CONFIG.SYS", "KELMAR.DAT"}));
  ImageClean();
  EXPECT_EQ(round.leftBehind, 0);
}

// The run is killed while the mtools child it waits for spins (as mtools
// did on a full host): the child, which this program no longer watches,
// ends at its CPU time limit, and the next run, started at once, waits for
// it and then writes every file.
TEST_F(ImageMtoolsTest, AChildThatAKilledRunLeftSpinningEndsAndTheNextRunWaitsForIt) {
  RunResult whole = RunProgram({"A+"}, options_);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> plus = Contents();
  whole = RunProgram({"A-"}, options_);
  ASSERT_EQ(whole.status, 0) << whole.err;

  options_.environment["QUENTARO_MTOOLS_TIMEOUT"] = "1";
  const std::string mark = Path("kill-once");
  WriteWholeFile(mark, "");
  UseStandIn("case \"$*\" in *'mcopy -m -o'*) if [ -e '" + mark + "' ]; then rm -f '" + mark +
             "'; sleep 0.2; kill -KILL $PPID; " + Spin + "; fi;; esac");
  const long long started = SteadyMilliseconds();
  const Round round = RunInRunner({{"A+"}, {"A+"}});
  ASSERT_EQ(round.statuses.size(), 2u);
  EXPECT_EQ(round.statuses[0], 128 + SIGKILL);
  EXPECT_EQ(round.statuses[1], 0) << Err(2);
  EXPECT_LT(SteadyMilliseconds() - started, 30000);
  EXPECT_NE(Err(2).find("waiting for another run"), std::string::npos) << Err(2);
  EXPECT_EQ(Contents(), plus);
  EXPECT_EQ(round.leftBehind, 0);
  ImageClean();
}

// A step that hangs ends at the time limit, with everything the stand-in
// started: the run ends with status 1 and tells the trouble, the files stay
// as they were, and nothing is left running. A run
// after it, with a working mtools, writes every file.
TEST_F(ImageMtoolsTest, AHangingStepEndsAtTheTimeLimit) {
  RunResult whole = RunProgram({"A-"}, options_);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::vector<std::string> before = Contents();
  struct Case {
    const char* step;
    std::string body;
    const char* problem;  // as the run tells it: the step that hung did not answer
  };
  const std::vector<Case> cases = {
      {"the copy into the image", "case \"$*\" in *'mcopy -m -o'*) " + Spin + ";; esac",
       "Device is not ready"},
      {"the clean-up of a failed copy",
       "case \"$*\" in *'mcopy -m -o'*) echo 'mcopy: write error' >&2; exit 1;; *' mdel '*) " +
           Spin + ";; esac",
       "Hardware failure"},  // the failed copy's own trouble
      {"the move over the old file", "case \"$*\" in *' mmove '*) " + Spin + ";; esac",
       "Device is not ready"},
  };
  options_.environment["QUENTARO_MTOOLS_TIMEOUT"] = "1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    UseStandIn(c.body);
    const long long started = SteadyMilliseconds();
    const Round round = RunInRunner({{"A+"}});
    ASSERT_EQ(round.statuses.size(), 1u);
    EXPECT_EQ(round.statuses[0], 1) << Err(1);
    EXPECT_LT(SteadyMilliseconds() - started, 30000);
    EXPECT_NE(Err(1).find(c.problem), std::string::npos) << Err(1);
    EXPECT_EQ(round.leftBehind, 0);
    EXPECT_EQ(Contents(), before);
    ImageClean();
  }
  options_.environment.erase("PATH");
  whole = RunProgram({"A+"}, options_);
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(Contents(), before);
  EXPECT_EQ(ImageNames(image_, "::/").size(), 5u);
  ImageClean();
}

// A file's new clusters reach the disk before the move that makes them the
// file's: between the end of each copy and the moment its move is let go,
// the program syncs the image.
TEST_F(ImageMtoolsTest, EachCopyIsSyncedBeforeItsMove) {
  InjectFaults("QUENTARO_TEST_SYNC_TRACE", log_);
  const std::string conf = Path("move.conf");
  UseStandIn("case \"$*\" in *'mcopy -m -o'*) \"$real\" \"$@\"; s=$?; echo copied >> '" + log_ +
             "'; exit $s;; *' mmove -o q:'*) cat /dev/fd/9 > '" + conf + "'; echo released >> '" +
             log_ + "'; MTOOLSRC='" + conf + "' \"$real\" \"$@\"; exit $?;; esac");
  const RunResult run = RunProgram({"A+"}, options_);
  ASSERT_EQ(run.status, 0) << run.err;
  int copies = 0, releases = 0;
  bool synced = true;
  for (const std::string& line : LogLines()) {
    if (line == "copied") {
      ++copies;
      synced = false;
    } else if (line == "fsync") {
      synced = true;
    } else if (line == "released") {
      ++releases;
      EXPECT_TRUE(synced) << "move " << releases << " let go before its copy was synced";
    }
  }
  EXPECT_EQ(copies, 3);
  EXPECT_EQ(releases, 3);
  ImageClean();
}

// A run killed the moment its folder of private copies exists, before it
// could mark the folder as its own, or while it removes the folder at its
// end, once the mark is gone: the next run removes what is left.
TEST_F(ImageMtoolsTest, APrivateCopiesFolderOfARunKilledAtAnyMomentIsRemoved) {
  struct Case {
    const char* variable;
    const char* value;
  };
  for (const Case& c : {Case{"QUENTARO_TEST_KILL_AFTER_MKDTEMP", "quentaro-copies-"},
                        Case{"QUENTARO_TEST_KILL_AFTER_UNLINK", ".quentaro-copies"}}) {
    SCOPED_TRACE(c.variable);
    RunOptions killed = options_;
    AddFaultInjection(killed, c.variable, c.value);
    const RunResult first = RunProgram({"A+"}, killed);
    ASSERT_EQ(first.status, 128 + SIGKILL) << first.err;
    ASSERT_EQ(std::distance(fs::directory_iterator(Path("tmp")), fs::directory_iterator{}), 1);
    const RunResult next = RunProgram({"A-"}, options_);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(fs::is_empty(Path("tmp")));
    ImageClean();
  }
}

}  // namespace
}  // namespace quentaro::e2e
