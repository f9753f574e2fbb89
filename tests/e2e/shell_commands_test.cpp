// The shell commands of the real program (--preview, --diff, --list,
// --check) on temporary drives: what they print, their statuses, and that
// they leave every file on the drive as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its bytes and modification time.
using DriveSnapshot = std::map<std::string, std::pair<std::string, long long>>;

class ShellCommandsTest : public DriveTest {
 protected:
  ShellCommandsTest() : DriveTest("quentaro-shell") {}
  void SetUp() override {
    DriveTest::SetUp();
    options_.environment["QUENTARO_PATH"] = "";
  }

  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(Path(name), bytes);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(Path(name)); }

  // The drive's files, with times set well in the past so that a rewrite
  // would show even within the same second.
  DriveSnapshot AgeAndSnapshot() {
    for (const auto& entry : fs::directory_iterator(root_)) {
      const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
      fs::last_write_time(entry.path(), past);
    }
    return Snapshot();
  }
  DriveSnapshot Snapshot() {
    DriveSnapshot snapshot;
    for (const auto& entry : fs::directory_iterator(root_)) {
      struct stat info;
      stat(entry.path().c_str(), &info);
      snapshot[entry.path().filename()] = {
          Read(entry.path().filename()),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return snapshot;
  }

  // A drive with a data file (A on and described, set 3 named "Games" with
  // B and D) and the two DOS templates.
  void WriteDrive() {
    std::string data(1302, '\0');
    data[0] = 1;
    data[2] = 5;
    data.replace(3, 5, "Mouse");
    data[832 + 3 * 47] = 5;
    data.replace(832 + 3 * 47 + 1, 5, "Games");
    data[832 + 3 * 47 + 21 + 1] = 1;
    data[832 + 3 * 47 + 21 + 3] = 1;
    Write("KELMAR.DAT", data);
    Write("CONFIG.OPT", " FILES=30\r\nA DEVICE=MOUSE.SYS\r\nB DEVICE=GAMES.SYS\r\n");
    Write("AUTOEXEC.OPT", " @ECHO OFF\r\nb PROMPT $P$G\r\n");
  }
};

TEST_F(ShellCommandsTest, PreviewAppliesTheArgumentsInMemoryOnly) {
  WriteDrive();
  Write("FDCONFIG.OPT", "B FILES=40\r\n");
  const DriveSnapshot before = AgeAndSnapshot();
  const RunResult run = Run({"--preview", "/L3", "A-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "==> C:\\CONFIG.SYS (from C:\\CONFIG.OPT) <==\n"
            "FILES=30\nDEVICE=GAMES.SYS\n"
            "\n==> C:\\AUTOEXEC.BAT (from C:\\AUTOEXEC.OPT) <==\n"
            "@ECHO OFF\n"
            "\n==> C:\\FDCONFIG.SYS (from C:\\FDCONFIG.OPT) <==\n"
            "FILES=40\n");
  EXPECT_EQ(Snapshot(), before);  // not even the data file is written
}

TEST_F(ShellCommandsTest, DiffShowsWhatARunWouldChange) {
  WriteDrive();
  Write("CONFIG.SYS", "FILES=30\r\nDEVICE=MOUSE.SYS\r\n");
  Write("AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n");
  const DriveSnapshot before = AgeAndSnapshot();

  const RunResult same = Run({"--diff"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");

  const RunResult changed = Run({"--diff", "B+"});
  EXPECT_EQ(changed.status, 1) << changed.err;
  EXPECT_EQ(changed.out,
            "diff C:\\CONFIG.SYS (from C:\\CONFIG.OPT)\n"
            "--- CONFIG.SYS\n"
            "+++ CONFIG.SYS\n"
            "@@ -1,2 +1,3 @@\n"
            " FILES=30\r\n"
            " DEVICE=MOUSE.SYS\r\n"
            "+DEVICE=GAMES.SYS\r\n"
            "diff C:\\AUTOEXEC.BAT (from C:\\AUTOEXEC.OPT)\n"
            "--- AUTOEXEC.BAT\n"
            "+++ AUTOEXEC.BAT\n"
            "@@ -1,2 +1,1 @@\n"
            " @ECHO OFF\r\n"
            "-PROMPT $P$G\r\n");
  EXPECT_EQ(Snapshot(), before);

  // A start-up file that is not there yet, and one with other line ends.
  fs::remove(root_ + "/CONFIG.SYS");
  Write("AUTOEXEC.BAT", "@ECHO OFF\nPROMPT $P$G");
  const RunResult created = Run({"--diff", "A-"});
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.out,
            "diff C:\\CONFIG.SYS (from C:\\CONFIG.OPT)\n"
            "--- /dev/null\n"
            "+++ CONFIG.SYS\n"
            "@@ -0,0 +1,1 @@\n"
            "+FILES=30\r\n"
            "diff C:\\AUTOEXEC.BAT (from C:\\AUTOEXEC.OPT)\n"
            "--- AUTOEXEC.BAT\n"
            "+++ AUTOEXEC.BAT\n"
            "@@ -1,2 +1,2 @@\n"
            "-@ECHO OFF\n"
            "-PROMPT $P$G\n"
            "\\ No newline at end of file\n"
            "+@ECHO OFF\r\n"
            "+PROMPT $P$G\r\n");
}

// Runs patch with the arguments given in folder, the diff on its standard
// input; its exit status.
int RunPatch(const std::string& folder, const std::string& arguments, const std::string& diff,
             const std::string& scratch) {
  const std::string diffFile = scratch + "/changes.diff";
  WriteWholeFile(diffFile, diff);
  const std::string command = "cd '" + folder + "' && patch " + arguments + " --batch -s <'" +
                              diffFile + "' >'" + scratch + "/patch.out' 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PatchInstalled() {
  return std::system("patch --version >/dev/null 2>&1") == 0;
}

// What --diff prints, applied with "patch -p0" in the drive's root, makes
// each start-up file what the run would write: a changed one, one with LF
// ends and no last line end, and one not there yet. A twin of the drive
// gets the run itself.
TEST_F(ShellCommandsTest, DiffAppliesWithPatchInTheCurrentDirectory) {
  if (!PatchInstalled()) GTEST_SKIP() << "patch is not installed";
  WriteDrive();
  Write("FDCONFIG.OPT", "B FILES=40\r\nb FILES=20\r\n");
  Write("CONFIG.SYS", "FILES=30\r\nREM by hand\r\n");
  Write("AUTOEXEC.BAT", "@ECHO OFF\nPROMPT $P$G");
  const std::string twin = MakeTempFolder("quentaro-shell-twin");
  const std::string scratch = MakeTempFolder("quentaro-shell-patch");
  fs::copy(root_, twin);

  const RunResult diff = Run({"--diff", "/L3", "A-"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(RunPatch(root_, "-p0", diff.out, scratch), 0)
      << ReadWholeFile(scratch + "/patch.out") << diff.out;

  RunOptions twinRun = options_;
  twinRun.workingDirectory = twin;
  twinRun.environment["QUENTARO_DRIVES"] = "C=" + twin;
  EXPECT_EQ(RunProgram({"/L3", "A-"}, twinRun).status, 0);
  for (const char* name : {"CONFIG.SYS", "AUTOEXEC.BAT", "FDCONFIG.SYS"}) {
    EXPECT_EQ(Read(name), ReadWholeFile(twin + "/" + name)) << name;
  }
  const RunResult again = Run({"--diff", "/L3", "A-"});
  EXPECT_EQ(again.status, 0) << again.out;
  RemoveFolderTree(twin);
  RemoveFolderTree(scratch);
}

// Run from a folder below the drive's root, the start-up files lie outside
// the current directory: they are named by their full host paths (quoted
// where a blank is in them), which patch applies from "/" with -p1.
TEST_F(ShellCommandsTest, DiffNamesFilesOutsideTheCurrentFolderByTheirHostPaths) {
  const std::string drive = root_ + "/dos drive";
  fs::create_directories(drive + "/WORK");
  WriteWholeFile(drive + "/CONFIG.OPT", " FILES=30\r\nA DEVICE=MOUSE.SYS\r\n");
  WriteWholeFile(drive + "/CONFIG.SYS", "FILES=30\r\n");
  options_.environment["QUENTARO_DRIVES"] = "C=" + drive;
  options_.environment["QUENTARO_PATH"] = "C:\\";
  options_.workingDirectory = drive + "/WORK";
  const RunResult diff = Run({"--diff", "A+"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  const std::string name = "\"" + drive + "/CONFIG.SYS\"";
  EXPECT_EQ(diff.out, "diff C:\\CONFIG.SYS (from C:\\CONFIG.OPT)\n--- " + name + "\n+++ " + name +
                          "\n@@ -1,1 +1,2 @@\n FILES=30\r\n+DEVICE=MOUSE.SYS\r\n");

  if (!PatchInstalled()) GTEST_SKIP() << "patch is not installed";
  const std::string scratch = MakeTempFolder("quentaro-shell-patch");
  EXPECT_EQ(RunPatch("/", "-p1", diff.out, scratch), 0) << ReadWholeFile(scratch + "/patch.out");
  EXPECT_EQ(ReadWholeFile(drive + "/CONFIG.SYS"), "FILES=30\r\nDEVICE=MOUSE.SYS\r\n");
  RemoveFolderTree(scratch);
}

TEST_F(ShellCommandsTest, ListShowsOptionsAndSets) {
  WriteDrive();
  const DriveSnapshot before = AgeAndSnapshot();
  const RunResult text = Run({"--list"});
  EXPECT_EQ(text.status, 0) << text.err;
  const std::string head = "Options:\n  A  on   Mouse\n  B  off\n  C  off\n";
  EXPECT_EQ(text.out.substr(0, head.size()), head);
  EXPECT_NE(text.out.find("\nSets:\n  0  unnamed\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n  3  Games                 BD\n"), std::string::npos) << text.out;

  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"dataFile\": \"C:\\\\KELMAR.DAT\""), std::string::npos) << json.out;
  EXPECT_NE(
      json.out.find("\"letter\": \"A\",\n      \"on\": true,\n      \"description\": \"Mouse\""),
      std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"digit\": \"3\",\n      \"name\": \"Games\",\n      \"letters\": [\n"
                          "        \"B\",\n        \"D\"\n      ]"),
            std::string::npos)
      << json.out;
  EXPECT_EQ(Snapshot(), before);

  const RunResult wrong = Run({"--list", "--yaml"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
}

TEST_F(ShellCommandsTest, CheckReportsAndWritesNothing) {
  WriteDrive();
  Write("FDAUTO.OPT", "@ECHO OFF\r\n");
  const DriveSnapshot before = AgeAndSnapshot();
  const RunResult run = Run({"--check"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out,
            "C:\\FDAUTO.OPT:1: error: \"@ECHO\" is not a condition of letters, \"|\" and \"&\", so "
            "this line is never written; start the line with a blank to write it always\n"
            "C:\\CONFIG.OPT:3: note: option B has no description\n");
  EXPECT_EQ(Snapshot(), before);
}

// In a folder where no template is found, the commands that read the
// templates say so, naming where they looked; their statuses stay.
TEST_F(ShellCommandsTest, NoTemplateFoundIsSaidWithTheFoldersSearched) {
  WriteDrive();
  fs::create_directories(root_ + "/WORK");
  fs::create_directories(root_ + "/UTIL");
  for (const char* name : {"CONFIG.OPT", "AUTOEXEC.OPT"}) fs::remove(Path(name));
  Write("WORK/KELMAR.DAT", Read("KELMAR.DAT"));
  options_.workingDirectory = root_ + "/WORK";
  struct Case {
    std::string path;  // QUENTARO_PATH
    std::string searched;
  };
  const Case cases[] = {
      {"", "C:\\WORK (PATH is empty)"},
      {"C:\\UTIL;;\\UTIL", "C:\\WORK or along PATH (C:\\UTIL, C:\\)"},
  };
  for (const Case& c : cases) {
    options_.environment["QUENTARO_PATH"] = c.path;
    for (const char* command : {"--check", "--preview", "--diff"}) {
      const RunResult run = Run({command});
      EXPECT_EQ(run.status, 0) << command << run.err;
      EXPECT_EQ(run.out, "") << command;
      EXPECT_EQ(run.err,
                "quentaro: no template (CONFIG.OPT, AUTOEXEC.OPT, FDCONFIG.OPT or FDAUTO.OPT) "
                "found in " +
                    c.searched + "\n")
          << command;
    }
  }
  // One template along the PATH is enough to say nothing.
  Write("UTIL/FDAUTO.OPT", " @ECHO OFF\r\n");
  options_.environment["QUENTARO_PATH"] = "C:\\UTIL";
  const RunResult found = Run({"--preview"});
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.out, "==> C:\\FDAUTO.BAT (from C:\\UTIL\\FDAUTO.OPT) <==\n@ECHO OFF\n");
  EXPECT_EQ(Run({"--list"}).err, "") << "--list reads no template";
}

TEST_F(ShellCommandsTest, TroubleEndsWithStatusTwo) {
  // The current directory lies on no drive.
  options_.environment["QUENTARO_DRIVES"] = "C=" + root_ + "/elsewhere";
  fs::create_directory(root_ + "/elsewhere");
  for (const char* command : {"--check", "--preview", "--diff", "--list"}) {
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
  EXPECT_EQ(diff.err, "quentaro: C:\\CONFIG.SYS: cannot be read\n");

  // A data file that cannot be read: reported as a run reports it.
  if (geteuid() == 0) return;  // the super-user reads it all the same
  Write("KELMAR.DAT", std::string(1302, '\0'));
  chmod((root_ + "/KELMAR.DAT").c_str(), 0);
  Write("CONFIG.OPT", " X\r\n");
  const RunResult run = Run({"--check"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("quentaro: I/O Error:"), std::string::npos) << run.err;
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
    EXPECT_EQ(run.err, "quentaro: " + c.reason +
                           "\nquentaro: usage: quentaro [ARGUMENT...] | --check | --preview "
                           "ARGUMENT... | --diff ARGUMENT... | --list [--json] | --help | "
                           "--version\n")
        << c.reason;
  }
  EXPECT_EQ(Snapshot(), before);

  // Not even the drives are looked at.
  options_.environment["QUENTARO_DRIVES"] = "C=" + root_ + "/elsewhere";
  const RunResult offDrive = Run({"--lsit"});
  EXPECT_EQ(offDrive.status, 2);
  EXPECT_EQ(offDrive.err.find("QUENTARO_DRIVES"), std::string::npos) << offDrive.err;
}

}  // namespace
}  // namespace quentaro::e2e
