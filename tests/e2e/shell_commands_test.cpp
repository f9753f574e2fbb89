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

#include <nlohmann/json.hpp>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"
#include "support/disk_images.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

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
  // would show even within the same second: a whole even second, which a
  // FAT image keeps exactly.
  DriveSnapshot AgeAndSnapshot() {
    const time_t past = (time(nullptr) - 400 * 24 * 3600) & ~static_cast<time_t>(1);
    const timespec times[2] = {{past, 0}, {past, 0}};
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
    return Snapshot();
  }
  // Every entry below the drive's root (a folder's bytes are none).
  DriveSnapshot Snapshot() {
    DriveSnapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      struct stat info;
      stat(entry.path().c_str(), &info);
      const std::string name = fs::relative(entry.path(), root_);
      snapshot[name] = {
          S_ISDIR(info.st_mode) ? "" : Read(name),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return snapshot;
  }

  // A drive with a data file (A on and described, set 3 named "Games" with
  // B and D) and the two DOS templates.
  void WriteDrive() {
    Write("KELMAR.DAT", DataFile().Option('A', true, "Mouse").Set(3, "Games", "BD").Bytes());
    Write("CONFIG.OPT", " FILES=30\r\nA DEVICE=MOUSE.SYS\r\nB DEVICE=GAMES.SYS\r\n");
    Write("AUTOEXEC.OPT", " @ECHO OFF\r\nb PROMPT $P$G\r\n");
  }
};

// The same drive as a folder and as an image (FAT16), for the cases that
// need nothing of a host folder.
class ShellCommandsOnDrives : public ShellCommandsTest,
                              public testing::WithParamInterface<DriveKind> {
 protected:
  void SetUp() override {
    ShellCommandsTest::SetUp();
    if (GetParam() == DriveKind::Image) {
      QUENTARO_REQUIRE_IMAGE_TOOLS();
      RunOnImages({{'C', root_, 16}}, "C:\\");
    }
  }
  // How --diff names a start-up file in the root: by the host path that
  // patch opens, or inside an image by its DOS path.
  std::string DiffName(const std::string& name) const { return OnImages() ? "C:\\" + name : name; }
  // How a file in the root is named where a host path is shown: by its path,
  // or inside an image as mtools reaches it.
  std::string ShownPath(const std::string& name) const {
    return OnImages() ? ImagePath(images_[0]) + "::/" + name
                      : fs::canonical(root_).string() + "/" + name;
  }
};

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

TEST_P(ShellCommandsOnDrives, ListShowsOptionsAndSets) {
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
  EXPECT_NE(json.out.find("\"dataFile\": \"C:\\\\KELMAR.DAT\",\n  \"dataFileHostPath\": \"" +
                          ShownPath("KELMAR.DAT") + "\""),
            std::string::npos)
      << json.out;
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

TEST_P(ShellCommandsOnDrives, CheckReportsAndWritesNothing) {
  WriteDrive();
  Write("FDAUTO.OPT", "@ECHO OFF\r\n");
  const DriveSnapshot before = AgeAndSnapshot();
  const RunResult run = Run({"--check"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, ShownPath("FDAUTO.OPT") +
                         ":1: error: C:\\FDAUTO.OPT: \"@ECHO\" is not a condition of letters, "
                         "\"|\" and \"&\", so this line is never written; start the line with a "
                         "blank to write it always\n" +
                         ShownPath("CONFIG.OPT") +
                         ":3: note: C:\\CONFIG.OPT: option B has no description\n");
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

// ---- Statuses where findings, changes and trouble meet ----

// The user the tests run a command as when a file must be unreadable to it
// (the super-user reads every file).
constexpr int OtherUser = 65534;

class ShellStatusTest : public ShellCommandsTest {
 protected:
  // An empty drive again, then the data file and the two templates, run as
  // the tests' own user.
  void FreshDrive() {
    fs::remove_all(root_);
    fs::create_directory(root_);
    options_.user = -1;
    WriteDrive();
  }

  // Makes the file unreadable to the program's runs from now on. The
  // other user owns every file on the drive, so that it may read and write
  // the others (the data file is opened for both).
  void MakeUnreadable(const std::string& name) {
    if (geteuid() == 0) {
      options_.user = OtherUser;
      chmod(root_.c_str(), 0755);
      for (const auto& entry : fs::directory_iterator(root_)) {
        if (chown(entry.path().c_str(), OtherUser, OtherUser) != 0) ADD_FAILURE() << entry.path();
      }
    }
    chmod(Path(name).c_str(), 0);
  }

  // The line that names a file MakeUnreadable made so, with the host's
  // reason and its mend.
  std::string CannotBeRead(const std::string& name) {
    const std::string host = fs::canonical(root_).string() + "/" + name;
    return "quentaro: C:\\" + name + ": cannot be read; " + host +
           ": permission denied (chmod u+r " + host + ")\n";
  }
};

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

// --check: 0 without findings (notes are none), 1 with findings, 2 when a
// template cannot be read, whatever the other templates hold.
TEST_F(ShellStatusTest, CheckStatusForEachMeetingOfFindingsAndTrouble) {
  const std::string finding = "1 X\r\n";             // an error
  const std::string noteOnly = "Q X\r\n";            // option Q has no description
  const std::string clean = " FILES=30\r\nA X\r\n";  // A is described
  struct Case {
    const char* name;
    std::string config;
    std::string autoexec;
    bool configUnreadable;
    bool autoexecUnreadable;
    int status;
  };
  const Case cases[] = {
      {"clean", clean, clean, false, false, 0},
      {"notes only", noteOnly, clean, false, false, 0},
      {"a finding", clean, finding, false, false, 1},
      {"a finding and a note", finding, noteOnly, false, false, 1},
      {"unreadable alone", clean, clean, true, false, 2},
      {"unreadable, then a finding", finding, finding, true, false, 2},
      {"a finding, then unreadable", finding, finding, false, true, 2},
      {"a note, then unreadable", noteOnly, clean, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDrive();
    Write("CONFIG.OPT", c.config);
    Write("AUTOEXEC.OPT", c.autoexec);
    std::string troubleLines;
    if (c.configUnreadable) {
      MakeUnreadable("CONFIG.OPT");
      troubleLines += CannotBeRead("CONFIG.OPT");
    }
    if (c.autoexecUnreadable) {
      MakeUnreadable("AUTOEXEC.OPT");
      troubleLines += CannotBeRead("AUTOEXEC.OPT");
    }
    const RunResult run = Run({"--check"});
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.err, troubleLines);
    chmod(Path("CONFIG.OPT").c_str(), 0644);
    chmod(Path("AUTOEXEC.OPT").c_str(), 0644);
  }
  options_.user = -1;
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

// --where: status 2 where a template that is there cannot be read (named on
// standard error, as the other commands name it), and 0 where a folder
// stands where a file belongs: each is said in its line.
TEST_F(ShellStatusTest, WhereSaysWhatIsThereAndTroubleIsTwo) {
  enum Make { NoReadPermission, Pipe, Folder };
  struct Case {
    const char* name;
    Make make;
    const char* file;
    std::string state;
    int status;
  };
  const Case cases[] = {
      {"a template without read permission", NoReadPermission, "CONFIG.OPT", "unreadable", 2},
      {"a template that is a pipe", Pipe, "AUTOEXEC.OPT", "unreadable", 2},
      {"a folder named as the template", Folder, "CONFIG.OPT", "a folder", 0},
      {"a folder where the start-up file goes", Folder, "AUTOEXEC.BAT", "a folder", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDrive();
    fs::remove(Path(c.file));
    if (c.make == NoReadPermission) {
      Write(c.file, " X\r\n");
      MakeUnreadable(c.file);
    } else if (c.make == Pipe) {
      mkfifo(Path(c.file).c_str(), 0644);
    } else {
      fs::create_directory(Path(c.file));
    }
    const RunResult run = Run({"--where"});
    EXPECT_EQ(run.status, c.status);
    // A pipe has no host reason: it is refused for what it is.
    EXPECT_EQ(run.err, c.status == 0 ? ""
                       : c.make == Pipe
                           ? std::string("quentaro: C:\\") + c.file + ": cannot be read\n"
                           : CannotBeRead(c.file));
    // The line of the file, with runs of blanks as one.
    std::string collapsed;
    for (const char ch : run.out) {
      if (ch != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += ch;
    }
    const std::string line = std::string(" ") + c.file + " " + c.state + " C:\\" + c.file + " " +
                             fs::canonical(root_).string() + "/" + c.file + "\n";
    EXPECT_NE(collapsed.find(line), std::string::npos) << run.out;
    chmod(Path(c.file).c_str(), 0755);
  }
  options_.user = -1;
}

// ---- What --list shows of the flag bytes ----

// An option or a set's letter is on for every flag byte but 0, in the text,
// in the JSON and in the files a run would write alike.
TEST_F(ShellCommandsTest, ListTakesEveryFlagByteButZeroAsOn) {
  struct Flag {
    std::uint8_t byte;
    bool on;
  };
  const Flag flags[] = {{0, false}, {1, true}, {2, true}, {0x7F, true}, {0x80, true}, {0xFF, true}};
  DataFile data;
  std::string config;
  std::string setLetters;
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    const char letter = static_cast<char>('A' + i);
    data.Flag(letter, flags[i].byte).SetFlag(5, letter, flags[i].byte);
    config += std::string(1, letter) + " LINE " + letter + "\r\n";
    if (flags[i].on) setLetters += letter;
  }
  Write("KELMAR.DAT", data.Bytes());
  Write("CONFIG.OPT", config);

  const RunResult text = Run({"--list"});
  EXPECT_EQ(text.status, 0) << text.err;
  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << json.out;
  ASSERT_EQ(list["options"].size(), 26u);
  const RunResult preview = Run({"--preview"});
  EXPECT_EQ(preview.status, 0) << preview.err;

  for (std::size_t i = 0; i < std::size(flags); ++i) {
    const char letter = static_cast<char>('A' + i);
    SCOPED_TRACE("flag byte " + std::to_string(flags[i].byte));
    EXPECT_NE(text.out.find(std::string("\n  ") + letter + (flags[i].on ? "  on\n" : "  off\n")),
              std::string::npos)
        << text.out;
    EXPECT_EQ(list["options"][i]["letter"], std::string(1, letter));
    EXPECT_EQ(list["options"][i]["on"], flags[i].on);
    EXPECT_EQ(preview.out.find(std::string("LINE ") + letter + "\n") != std::string::npos,
              flags[i].on)
        << preview.out;
  }
  EXPECT_NE(text.out.find("\n  5  unnamed               " + setLetters + "\n"), std::string::npos)
      << text.out;
  std::string jsonLetters;
  for (const auto& letter : list["sets"][5]["letters"]) jsonLetters += letter.get<std::string>();
  EXPECT_EQ(jsonLetters, setLetters);
}

// A host folder whose name is no UTF-8 shows in the JSON with U+FFFD where
// its bytes are; the rest stays as it is.
TEST_F(ShellCommandsTest, ListJsonTakesHostPathsThatAreNoUtf8) {
  const std::string folder = root_ + "/dos\xFF";
  fs::create_directory(folder);
  WriteWholeFile(folder + "/kelmar.dat", DataFile().Bytes());
  options_.workingDirectory = folder;
  const RunResult json = Run({"--list", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << json.out;
  EXPECT_EQ(list["dataFileHostPath"], fs::canonical(root_).string() + "/dos\uFFFD/kelmar.dat");
  EXPECT_EQ(list["dataFile"], "C:\\DOS\uFFFD\\KELMAR.DAT");
}

// ---- --where ----

// The help file a run finds among the program's own data, as the program
// names it.
std::string BuiltHelpFile() {
  return fs::canonical(QUENTARO_HELP_FILE).string();
}

// The drive map, the current directory, and each file a run would touch:
// its DOS path, the host path it is (or, new, would be: upper case), and
// whether it is there, on drives mapped by the default and by
// QUENTARO_DRIVES, deep below the root, where names have twins differing
// in case, and where the files are not there yet.
TEST_F(ShellCommandsTest, WhereNamesTheHostFileOfEachFileARunUses) {
  const std::string root = fs::canonical(root_).string();
  struct Case {
    const char* name;
    std::vector<std::string> folders;          // made below the root
    std::map<std::string, std::string> files;  // written below the root
    std::string drives;                        // QUENTARO_DRIVES ("" unset), "@" is the root
    std::string path;                          // QUENTARO_PATH
    std::string cwd;                           // below the root
    std::string out;                           // "@" is the root, "HELP" the built help file
  };
  const std::string data = DataFile().Bytes();
  const Case cases[] = {
      {"the default mapping, every file there",
       {},
       {{"KELMAR.DAT", data},
        {"CONFIG.OPT", " X\r\n"},
        {"AUTOEXEC.OPT", " X\r\n"},
        {"CONFIG.SYS", ""},
        {"AUTOEXEC.BAT", ""}},
       "",
       "",
       "",
       "Drives (the default: C: is the current directory):\n"
       "  C:  folder @\n"
       "Current directory: C:\\  @\n"
       "Files:\n"
       "  KELMAR.DAT    there  C:\\KELMAR.DAT    @/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CONFIG.OPT    @/CONFIG.OPT\n"
       "  CONFIG.SYS    there  C:\\CONFIG.SYS    @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\AUTOEXEC.OPT  @/AUTOEXEC.OPT\n"
       "  AUTOEXEC.BAT  there  C:\\AUTOEXEC.BAT  @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there  -                HELP\n"},
      {"start-up files without templates: listed, with what makes templates of them",
       {},
       {{"CONFIG.SYS", "FILES=30\r\n"}, {"AUTOEXEC.BAT", "@ECHO OFF\r\n"}},
       "",
       "",
       "",
       "Drives (the default: C: is the current directory):\n"
       "  C:  folder @\n"
       "Current directory: C:\\  @\n"
       "Files:\n"
       "  KELMAR.DAT    new        C:\\KELMAR.DAT    @/KELMAR.DAT\n"
       "  CONFIG.OPT    not there  C:\\CONFIG.OPT    @/CONFIG.OPT\n"
       "  AUTOEXEC.OPT  not there  C:\\AUTOEXEC.OPT  @/AUTOEXEC.OPT\n"
       "  CONFIG.SYS    there      C:\\CONFIG.SYS    @/CONFIG.SYS\n"
       "  AUTOEXEC.BAT  there      C:\\AUTOEXEC.BAT  @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there      -                HELP\n"
       "C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT have no template, so no run writes them: quentaro "
       "--import makes templates of them.\n"},
      {"nothing there yet: new files get upper-case names in the current directory",
       {"c/Work/Deep er"},
       {},
       "C=@/c",
       "C:\\",
       "c/Work/Deep er",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @/c\n"
       "Current directory: C:\\WORK\\DEEP ER  @/c/Work/Deep er\n"
       "Files:\n"
       "  KELMAR.DAT    new        C:\\WORK\\DEEP ER\\KELMAR.DAT    @/c/Work/Deep er/KELMAR.DAT\n"
       "  CONFIG.OPT    not there  C:\\WORK\\DEEP ER\\CONFIG.OPT    @/c/Work/Deep er/CONFIG.OPT\n"
       "  AUTOEXEC.OPT  not there  C:\\WORK\\DEEP ER\\AUTOEXEC.OPT  @/c/Work/Deep er/AUTOEXEC.OPT\n"
       "  QUENTARO.DAT  there      -                             HELP\n"},
      {"two drives, deep folders, files along PATH and on another drive",
       {"c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z", "d/util"},
       {{"d/util/kelmar.dat", data},
        {"c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/Config.Opt", " X\r\n"},
        {"d/util/FDAUTO.OPT", " X\r\n"},
        {"d/FDAUTO.BAT", ""}},
       "D=@/d;C=@/c",
       "D:\\UTIL;C:"
       "\\DOS\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\Z",
       "c/dos",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @/c\n"
       "  D:  folder @/d\n"
       "Current directory: C:\\DOS  @/c/dos\n"
       "Files:\n"
       "  KELMAR.DAT    there      D:\\UTIL\\KELMAR.DAT   @/d/util/kelmar.dat\n"
       "  CONFIG.OPT    there      "
       "C:"
       "\\DOS\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M\\N\\O\\P\\Q\\R\\S\\T\\U\\V\\W\\X\\Y\\Z\\CONFIG"
       ".OPT  "
       "@/c/dos/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/Config.Opt\n"
       "  CONFIG.SYS    new        C:\\CONFIG.SYS        @/c/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  not there  C:\\DOS\\AUTOEXEC.OPT  @/c/dos/AUTOEXEC.OPT\n"
       "  FDAUTO.OPT    there      D:\\UTIL\\FDAUTO.OPT   @/d/util/FDAUTO.OPT\n"
       "  FDAUTO.BAT    there      D:\\FDAUTO.BAT        @/d/FDAUTO.BAT\n"
       "  QUENTARO.DAT  there      -                    HELP\n"},
      {"control bytes escaped, UTF-8 names taking one column a character",
       {"\x1B[31m", "caf\xC3\xA9"},
       {{"caf\xC3\xA9/CONFIG.OPT", " X\r\n"}, {"\x1B[31m/AUTOEXEC.OPT", " X\r\n"}},
       "C=@",
       "C:\\caf\xC3\xA9",
       "\x1B[31m",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @\n"
       "Current directory: C:\\\\x1B[31M  @/\\x1B[31m\n"
       "Files:\n"
       "  KELMAR.DAT    new    C:\\\\x1B[31M\\KELMAR.DAT    @/\\x1B[31m/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CAF\xC3\xA9\\CONFIG.OPT        @/caf\xC3\xA9/CONFIG.OPT\n"
       "  CONFIG.SYS    new    C:\\CONFIG.SYS             @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\\\x1B[31M\\AUTOEXEC.OPT  @/\\x1B[31m/AUTOEXEC.OPT\n"
       "  AUTOEXEC.BAT  new    C:\\AUTOEXEC.BAT           @/AUTOEXEC.BAT\n"
       "  QUENTARO.DAT  there  -                         HELP\n"},
      {"case twins: the file a run takes, the user's own help file",
       {"work", "WORK"},
       {{"work/KELMAR.DAT", data},
        {"WORK/KELMAR.DAT", data},
        {"CONFIG.OPT", " X\r\n"},
        {"config.opt", " X\r\n"},
        {"autoexec.opt", " X\r\n"},
        {"Autoexec.bat", ""},
        {"work/quentaro.dat", ""}},
       "C=@",
       "C:\\",
       "work",
       "Drives (from QUENTARO_DRIVES):\n"
       "  C:  folder @\n"
       "Current directory: C:\\WORK  @/work\n"
       "Files:\n"
       "  KELMAR.DAT    there  C:\\WORK\\KELMAR.DAT    @/work/KELMAR.DAT\n"
       "  CONFIG.OPT    there  C:\\CONFIG.OPT         @/CONFIG.OPT\n"
       "  CONFIG.SYS    new    C:\\CONFIG.SYS         @/CONFIG.SYS\n"
       "  AUTOEXEC.OPT  there  C:\\AUTOEXEC.OPT       @/autoexec.opt\n"
       "  AUTOEXEC.BAT  there  C:\\AUTOEXEC.BAT       @/Autoexec.bat\n"
       "  QUENTARO.DAT  there  C:\\WORK\\QUENTARO.DAT  @/work/quentaro.dat\n"},
  };
  const auto replaced = [&](std::string text) {
    for (std::size_t at; (at = text.find("HELP")) != std::string::npos;) {
      text.replace(at, 4, BuiltHelpFile());
    }
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += root.size()) {
      text.replace(at, 1, root);
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveFolderTree(root_);
    fs::create_directory(root_);
    for (const std::string& folder : c.folders) fs::create_directories(root + "/" + folder);
    for (const auto& [name, bytes] : c.files) WriteWholeFile(root + "/" + name, bytes);
    options_.unset.clear();
    if (c.drives.empty()) {
      options_.unset.push_back("QUENTARO_DRIVES");
    } else {
      options_.environment["QUENTARO_DRIVES"] = replaced(c.drives);
    }
    options_.environment["QUENTARO_PATH"] = c.path;
    options_.workingDirectory = root + "/" + c.cwd;
    const DriveSnapshot before = AgeAndSnapshot();
    const RunResult run = Run({"--where"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, replaced(c.out));
    EXPECT_EQ(Snapshot(), before) << "nothing is written";
  }
}

}  // namespace
}  // namespace quentaro::e2e
