// The shell commands --preview and --diff of the real program on temporary
// drives: what they show, that patch applies what --diff prints, the
// statuses of --diff, and that they leave every file as it was.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/shell_commands_test.h"
#include "support/disk_images.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

// Every test of ShellCommandsOnDrives, in this file and the others, runs on
// a folder and on an image.
INSTANTIATE_TEST_SUITE_P(DriveKinds, ShellCommandsOnDrives,
                         testing::Values(DriveKind::Folder, DriveKind::Image), DriveKindName);

TEST_P(ShellCommandsOnDrives, PreviewAppliesTheArgumentsInMemoryOnly) {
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

TEST_P(ShellCommandsOnDrives, DiffShowsWhatARunWouldChange) {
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
            "--- " +
                DiffName("CONFIG.SYS") +
                "\n"
                "+++ " +
                DiffName("CONFIG.SYS") +
                "\n"
                "@@ -1,2 +1,3 @@\n"
                " FILES=30\r\n"
                " DEVICE=MOUSE.SYS\r\n"
                "+DEVICE=GAMES.SYS\r\n"
                "diff C:\\AUTOEXEC.BAT (from C:\\AUTOEXEC.OPT)\n"
                "--- " +
                DiffName("AUTOEXEC.BAT") +
                "\n"
                "+++ " +
                DiffName("AUTOEXEC.BAT") +
                "\n"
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
            "+++ " +
                DiffName("CONFIG.SYS") +
                "\n"
                "@@ -0,0 +1,1 @@\n"
                "+FILES=30\r\n"
                "diff C:\\AUTOEXEC.BAT (from C:\\AUTOEXEC.OPT)\n"
                "--- " +
                DiffName("AUTOEXEC.BAT") +
                "\n"
                "+++ " +
                DiffName("AUTOEXEC.BAT") +
                "\n"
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

// "" where patch is installed, else what is missing (a skip, a failure in CI).
std::string MissingPatch() {
  return std::system("patch --version >/dev/null 2>&1") == 0 ? "" : "patch (Debian: patch)";
}

// What --diff prints, applied with "patch -p0" in the drive's root, makes
// each start-up file what the run would write: a changed one, one with LF
// ends and no last line end, and one not there yet. A twin of the drive
// gets the run itself.
TEST_F(ShellCommandsTest, DiffAppliesWithPatchInTheCurrentDirectory) {
  QUENTARO_SKIP_WITHOUT(MissingPatch());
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

  QUENTARO_SKIP_WITHOUT(MissingPatch());
  const std::string scratch = MakeTempFolder("quentaro-shell-patch");
  EXPECT_EQ(RunPatch("/", "-p1", diff.out, scratch), 0) << ReadWholeFile(scratch + "/patch.out");
  EXPECT_EQ(ReadWholeFile(drive + "/CONFIG.SYS"), "FILES=30\r\nDEVICE=MOUSE.SYS\r\n");
  RemoveFolderTree(scratch);
}

// --diff: 0 when nothing would change, 1 when something would, 2 on trouble,
// also where trouble and a change meet, in either order.
TEST_F(ShellStatusTest, DiffStatusForEachMeetingOfChangeAndTrouble) {
  enum State { Same, Changed, Missing, Unreadable };
  struct File {
    const char* name;
    std::string generated;  // what a run without arguments writes
    std::string old;        // a file that differs
    std::string changeShows;
  };
  const File files[] = {
      {"CONFIG.SYS", "FILES=30\r\nDEVICE=MOUSE.SYS\r\n", "REM OLD CONFIG\r\n",
       "-REM OLD CONFIG\r\n+FILES=30\r\n+DEVICE=MOUSE.SYS\r\n"},
      {"AUTOEXEC.BAT", "@ECHO OFF\r\nPROMPT $P$G\r\n", "REM OLD AUTOEXEC\r\n",
       "-REM OLD AUTOEXEC\r\n+@ECHO OFF\r\n+PROMPT $P$G\r\n"},
  };
  struct Case {
    State config;
    State autoexec;
    int status;
  };
  const Case cases[] = {
      {Same, Same, 0},          {Changed, Same, 1},       {Same, Changed, 1},
      {Missing, Same, 1},       {Changed, Missing, 1},    {Unreadable, Same, 2},
      {Same, Unreadable, 2},    {Unreadable, Changed, 2}, {Changed, Unreadable, 2},
      {Missing, Unreadable, 2}, {Unreadable, Missing, 2}, {Unreadable, Unreadable, 2},
  };
  const char* stateNames[] = {"same", "changed", "missing", "unreadable"};
  for (const Case& c : cases) {
    const std::string name = std::string(stateNames[c.config]) + " CONFIG.SYS, " +
                             stateNames[c.autoexec] + " AUTOEXEC.BAT";
    SCOPED_TRACE(name);
    FreshDrive();
    std::string troubleLines;
    const State states[] = {c.config, c.autoexec};
    for (int f = 0; f < 2; ++f) {
      if (states[f] == Same || states[f] == Unreadable) Write(files[f].name, files[f].generated);
      if (states[f] == Changed) Write(files[f].name, files[f].old);
    }
    for (int f = 0; f < 2; ++f) {
      if (states[f] != Unreadable) continue;
      MakeUnreadable(files[f].name);
      troubleLines += CannotBeRead(files[f].name);
    }
    const DriveSnapshot before = AgeAndSnapshot();
    const RunResult run = Run({"--diff"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, troubleLines);
    for (int f = 0; f < 2; ++f) {
      const bool changes = states[f] == Changed || states[f] == Missing;
      const std::string shows =
          states[f] == Missing ? "@@ -0,0 +1,2 @@\n+" +
                                     files[f].generated.substr(0, files[f].generated.find('\n') + 1)
                               : files[f].changeShows;
      EXPECT_EQ(run.out.find(shows) != std::string::npos, changes) << files[f].name << " in\n"
                                                                   << run.out;
      EXPECT_EQ(run.out.find(files[f].name) != std::string::npos, changes)
          << files[f].name << " in\n"
          << run.out;
    }
    EXPECT_EQ(Snapshot(), before);
    for (const File& file : files) chmod(Path(file.name).c_str(), 0644);
  }
  options_.user = -1;
}

}  // namespace
}  // namespace quentaro::e2e
