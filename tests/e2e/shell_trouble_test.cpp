// The shell commands of the real program in trouble and on command lines
// they refuse: status 2 with the reason on standard error, the usage line
// with every refusal, and nothing read or written.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/shell_commands_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

TEST_F(ShellCommandsTest, TroubleEndsWithStatusTwo) {
  // The current directory lies on no drive.
  options_.environment["QUENTARO_DRIVES"] = "C=" + root_ + "/elsewhere";
  fs::create_directory(root_ + "/elsewhere");
  for (const char* command : {"--check", "--preview", "--diff", "--list", "--where"}) {
    const RunResult run = Run({command});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_NE(run.err.find("QUENTARO_DRIVES"), std::string::npos) << command << run.err;
  }
  // A start-up file that is there but cannot be read has nothing to compare.
  options_.environment["QUENTARO_DRIVES"] = "C=" + root_;
  Write("CONFIG.OPT", " X\r\n");
  fs::create_directory(root_ + "/CONFIG.SYS");
  const RunResult diff = Run({"--diff"});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.out, "");
  EXPECT_EQ(diff.err, "quentaro: C:\\CONFIG.SYS: cannot be read; " + fs::canonical(root_).string() +
                          "/CONFIG.SYS: is a directory\n");

  // A data file that cannot be read: reported as a run reports it.
  if (geteuid() == 0) return;  // the super-user reads it all the same
  Write("KELMAR.DAT", DataFile().Bytes());
  chmod((root_ + "/KELMAR.DAT").c_str(), 0);
  Write("CONFIG.OPT", " X\r\n");
  const RunResult run = Run({"--check"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("quentaro: I/O Error:"), std::string::npos) << run.err;
}

// A data file that cannot be read is trouble before anything else: status 2
// and nothing on standard output, even where there would be findings or
// changes.
TEST_F(ShellStatusTest, AnUnreadableDataFileIsTroubleForEveryCommand) {
  WriteDrive();
  Write("AUTOEXEC.OPT", "1 X\r\n");  // a finding, and a change: no AUTOEXEC.BAT yet
  MakeUnreadable("KELMAR.DAT");
  for (const char* command : {"--check", "--diff", "--preview", "--list", "--where"}) {
    SCOPED_TRACE(command);
    const RunResult run = Run({command});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quentaro: I/O Error: File access denied\n"), std::string::npos)
        << run.err;
  }
}

const std::string UsageReport =
    "quentaro: usage: quentaro [ARGUMENT...] | --check | --preview ARGUMENT... | --diff "
    "ARGUMENT... | --list [--json] | --where | --import | --help | --version\n";

// --check and --where read no DOS arguments, and --list only --json: one
// given is refused as a misplaced "-" word is, with the usage line, and
// nothing is looked at, not even the drives.
TEST_F(ShellCommandsTest, CheckAndWhereTakeNoArguments) {
  WriteDrive();
  for (const bool onDrive : {true, false}) {
    if (!onDrive) options_.environment["QUENTARO_DRIVES"] = "C=" + root_ + "/elsewhere";
    for (const char* command : {"--check", "--where"}) {
      const RunResult run = Run({command, "B+"});
      EXPECT_EQ(run.status, 2) << command;
      EXPECT_EQ(run.out, "") << command;
      EXPECT_EQ(run.err,
                std::string("quentaro: ") + command + " takes no arguments\n" + UsageReport);
    }
    const RunResult list = Run({"--list", "foo"});
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "quentaro: --list takes only --json, not foo\n" + UsageReport);
  }
}

// A long option out of its place, or one mistyped, is no DOS argument to
// ignore: the command line is refused before anything is read or written
// (a read of the data file would fail here, and say so).
TEST_F(ShellCommandsTest, DashArgumentsOutOfPlaceOrUnknownAreRefusedTouchingNothing) {
  WriteDrive();
  Write("CONFIG.SYS", "REM edited by hand\r\n");
  const DriveSnapshot before = AgeAndSnapshot();
  InjectFaults("QUENTARO_TEST_DEVICE_ERROR", "EIO");
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;
  };
  const Case cases[] = {
      {{"--verison"}, "unknown argument --verison"},
      {{"-v"}, "unknown argument -v"},
      {{"--lsit"}, "unknown argument --lsit"},
      {{"--json", "--list"}, "--json is known only right after --list"},
      {{"A-", "--preview"}, "--preview is known only as the first argument"},
      {{"--help", "B+"}, "--help takes no other arguments"},
      {{"--diff", "B+", "-x"}, "unknown argument -x"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 2) << c.reason;
    EXPECT_EQ(run.out, "") << c.reason;
    EXPECT_EQ(run.err, "quentaro: " + c.reason + "\n" + UsageReport) << c.reason;
  }
  EXPECT_EQ(Snapshot(), before);

  // Not even the drives are looked at.
  options_.environment["QUENTARO_DRIVES"] = "C=" + root_ + "/elsewhere";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--lsit"}, {"--check", "--bogus"}, {"--check", "B+"}}) {
    const RunResult offDrive = Run(arguments);
    EXPECT_EQ(offDrive.status, 2) << arguments.back();
    EXPECT_EQ(offDrive.err.find("QUENTARO_DRIVES"), std::string::npos) << offDrive.err;
    EXPECT_NE(offDrive.err.find(UsageReport), std::string::npos) << offDrive.err;
  }
}

}  // namespace
}  // namespace quentaro::e2e
