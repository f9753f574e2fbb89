// The shell command --check of the real program on temporary drives: its
// findings and notes, its statuses where findings and trouble meet, and what
// the commands that read templates say where none is found.
#include <filesystem>
#include <string>

#include "e2e/shell_commands_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace quentaro::e2e
