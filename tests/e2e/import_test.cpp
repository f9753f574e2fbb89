// --import of the real program on temporary drives. The oracle is a small
// interpreter of what DOS carries out at start-up (support/
// dos_startup_oracle.h). After the import, a run with each option set must write
// start-up files that DOS carries out exactly as it carried out the
// originals for that menu choice, and --check must find nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"
#include "support/dos_startup_oracle.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

using namespace testing_support;

// ---- The menus made for the tests ----------------------------------------------

struct MenuCase {
  const char* name;
  std::map<std::string, std::string> files;  // start-up files in the drive's root
  std::vector<std::string> choices;          // per option letter: the block or digit
  std::string defaultChoice;
  std::string configFile;  // the one with the menu
  std::string batchFile;   // "" when there is none
};

std::vector<MenuCase> MenuCases() {
  return {
      {"blocks, common at several places, nested include, a submenu, a default",
       {{"CONFIG.SYS", JoinCrLf({
                           "DOS=HIGH",
                           "[menu]",
                           "menuitem=NORMAL, Normal start",
                           "menuitem=Network, With the network",
                           "submenu=MORE, More choices...",
                           "menudefault=NETWORK,10",
                           "menucolor=7,1",
                           "[common]",
                           "FILES=30",
                           "[NORMAL]",
                           "DEVICE=C:\\DOS\\HIMEM.SYS",
                           "include=BASE",
                           "[network]",
                           "include=normal",
                           "DEVICE=C:\\NET\\PROTMAN.DOS",
                           "[MORE]",
                           "menuitem=GAMES, Games with sound",
                           "menuitem=CLEAN",
                           "[common]",
                           "BUFFERS=20",
                           "[GAMES]",
                           "include=NETWORK",
                           "DEVICE=C:\\SB\\SB.SYS",
                           "[BASE]",
                           "DEVICEHIGH=C:\\DOS\\ANSI.SYS",
                           "[CLEAN]",
                           "SHELL=C:\\COMMAND.COM /P",
                           "[common]",
                           "LASTDRIVE=Z",
                       })},
        {"AUTOEXEC.BAT", JoinCrLf({
                             "@ECHO OFF",
                             "PATH C:\\DOS",
                             "goto %config%",
                             ":NORMAL",
                             "ECHO Normal",
                             "GOTO END",
                             ":NETWORK",
                             "CALL C:\\NET\\START.BAT",
                             ":GAMES",
                             "C:\\SB\\MIXER /VOL 5",
                             "GOTO :END",
                             ":END",
                             "PROMPT $P$G",
                         })}},
       {"NORMAL", "Network", "GAMES", "CLEAN"},
       "Network",
       "CONFIG.SYS",
       "AUTOEXEC.BAT"},
      {"blocks of the same name twice, a batch file that ends in another one",
       {{"CONFIG.SYS", JoinCrLf({
                           "[Menu]",
                           "MENUITEM=A1",
                           "MENUITEM=B2, Second",
                           "[A1]",
                           "FILES=40",
                           "[B2]",
                           "FILES=10",
                           "[A1]",
                           "STACKS=9,256",
                           "include=B2",
                       })},
        {"AUTOEXEC.BAT", JoinCrLf({
                             "ECHO start",
                             "GOTO %CONFIG%",
                             ":A1",
                             "MENU.BAT",
                             "ECHO never",
                             ":B2",
                             "ECHO second",
                         })}},
       {"A1", "B2"},
       "A1",
       "CONFIG.SYS",
       "AUTOEXEC.BAT"},
      {"digit lines with MENU texts and a default, a batch file by the digits",
       {{"FDCONFIG.SYS", JoinCrLf({
                             "!MENUCOLOR=7,0",
                             "!FILES=40",
                             "MENU Choose:",
                             "MENU 1 - With EMM386",
                             "MENU 2 - Without",
                             "MENUDEFAULT=2,5",
                             "DOS=HIGH",
                             "1?DEVICE=C:\\FDOS\\EMM386.EXE",
                             "12?FILES=20",
                             "3?SHELL=C:\\COMMAND.COM /E:512",
                             "23?  BUFFERS=10",
                         })},
        {"FDAUTO.BAT", JoinCrLf({
                           "@ECHO OFF",
                           "GOTO %CONFIG%",
                           ":1",
                           "ECHO one",
                           ":2",
                           "ECHO one or two",
                           "GOTO END",
                           ":3",
                           "ECHO three",
                           ":END",
                       })}},
       {"0", "1", "2", "3"},
       "2",
       "FDCONFIG.SYS",
       "FDAUTO.BAT"},
      {"digit lines in CONFIG.SYS, a batch file that jumps back stays as it is",
       {{"CONFIG.SYS", JoinCrLf({
                           "FILES=30",
                           "2?DEVICE=X.SYS",
                           "4?DEVICE=Y.SYS",
                       })},
        {"AUTOEXEC.BAT", JoinCrLf({
                             "GOTO START",
                             ":AGAIN",
                             "ECHO again",
                             "GOTO END",
                             ":START",
                             "GOTO %CONFIG%",
                             ":2",
                             "GOTO AGAIN",
                             ":4",
                             "ECHO four",
                             ":END",
                         })}},
       {"0", "2", "4"},
       "0",  // no MENUDEFAULT=: choice 0
       "CONFIG.SYS",
       "AUTOEXEC.BAT"},
      {"a file of the kind machines have: [COMMON] first and last, items without a block, "
       "a submenu's own default, comments, labels that fall through, SHELL= with the batch file",
       {{"CONFIG.SYS", JoinCrLf({
                           "[COMMON]",
                           "DOS=HIGH,UMB",
                           "DEVICE=C:\\DOS\\HIMEM.SYS",
                           "[MENU]",
                           "REM the menu of this machine",
                           "MENUITEM=WIN, Windows",
                           "MENUITEM=DOSONLY, DOS only",
                           "MENUITEM=NET, Network (no block)",
                           "SUBMENU=GAMES, Games...",
                           "MENUDEFAULT=GAMES,5",
                           "MENUCOLOR=15,1",
                           "NUMLOCK=OFF",
                           "[GAMES]",
                           "MENUITEM=DOOM",
                           "MENUITEM=QUAKE, Quake",
                           "MENUDEFAULT=QUAKE",
                           "[WIN]",
                           "; the full set",
                           "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
                           "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P=C:\\AUTOEXEC.BAT",
                           "[DOSONLY]",
                           "[DOOM]",
                           "DEVICE=C:\\SB\\SB.SYS",
                           "[QUAKE]",
                           "include=DOOM",
                           "[COMMON]",
                           "FILES=40",
                       })},
        {"AUTOEXEC.BAT", JoinCrLf({
                             "@ECHO OFF",
                             ":: set up the paths first",
                             "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\NET;C:\\GAMES\\DOOM;"
                             "C:\\GAMES\\QUAKE;C:\\SB;C:\\TOOLS\\EDIT;C:\\TOOLS\\ZIP;"
                             "C:\\TOOLS\\ARC;C:\\BIN",
                             "IF \"%0\"==\"C:\\AUTOEXEC.BAT\" SET STARTED=yes",
                             "GOTO %CONFIG%",
                             ": WIN",
                             "ECHO Run WIN.BAT or SETUP.BAT",
                             "GOTO END",
                             ":DOOM",
                             ":QUAKE",
                             "REM games share their set-up",
                             "CALL C:\\SB\\MIXER.BAT",
                             ":DOSONLY",
                             "ECHO DOS",
                             ":END",
                         })}},
       {"WIN", "DOSONLY", "DOOM", "QUAKE"},
       "QUAKE",
       "CONFIG.SYS",
       "AUTOEXEC.BAT"},
      {"FreeDOS digits with choice 0, MENUDEFAULT=1,5, an unused digit in a MENU text, "
       "SHELL= under a digit",
       {{"FDCONFIG.SYS", JoinCrLf({
                             "!COUNTRY=001,437",
                             "MENU 0 - Basic",
                             "MENU 1 - CD-ROM",
                             "MENU 2 - Network",
                             "MENU 7 - Nothing uses this",
                             "MENUDEFAULT=1,5",
                             "REM the drivers",
                             "0?ECHO basic only",
                             "13?DEVICE=C:\\FDOS\\CDROM.SYS",
                             "2?DEVICE=C:\\NET\\NET.SYS",
                             "12?SHELL=C:\\COMMAND.COM /P=C:\\FDAUTO.BAT",
                             "0?SHELL=C:\\COMMAND.COM /E:512 /P",
                             "LASTDRIVE=Z",
                         })},
        {"FDAUTO.BAT", JoinCrLf({
                           "@ECHO OFF",
                           "SET AUTOFILE=%0",
                           "GOTO %CONFIG%",
                           ":0",
                           "ECHO plain",
                           ": 2",  // the FreeDOS shell finds no label "2" here
                           "ECHO not for 2",
                           ":1",
                           "ECHO CD-ROM",
                           "GOTO END",
                           ":2",
                           "ECHO network",
                           ":END",
                       })}},
       {"0", "1", "2", "3"},
       "1",
       "FDCONFIG.SYS",
       "FDAUTO.BAT"},
  };
}

class ImportTest : public DriveTest {
 protected:
  ImportTest() : DriveTest("quentaro-import") {}

  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(Path(name), bytes);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(Path(name)); }

  // The files --preview shows, by their DOS names, each as its lines.
  std::map<std::string, Lines> Preview(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"--preview"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const RunResult run = Run(all);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, Lines> files;
    std::string current;
    for (const std::string& line : SplitLines(run.out)) {
      if (line.rfind("==> C:\\", 0) == 0) {
        current = line.substr(7, line.find(' ', 7) - 7);
        files[current];
      } else if (!current.empty() && !line.empty()) {
        files[current].push_back(line);
      }
    }
    return files;
  }
};

TEST_F(ImportTest, EachSetWritesWhatDosCarriedOutForItsMenuChoice) {
  for (const MenuCase& menu : MenuCases()) {
    SCOPED_TRACE(menu.name);
    TearDown();
    SetUp();
    for (const auto& [name, bytes] : menu.files) Write(name, bytes);
    const RunResult imported = Run({"--import"});
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    for (const auto& [name, bytes] : menu.files) EXPECT_EQ(Read(name), bytes) << name;

    const Lines config = SplitLines(menu.files.at(menu.configFile));
    const bool digits = menu.choices.front().size() == 1 && isdigit(menu.choices.front()[0]);
    // The menu DOS shows, as the oracle reads it.
    const DosMenu dos = digits ? DosDigitMenu(config) : DosBlockMenu(config);
    EXPECT_EQ(dos.defaultChoice, menu.defaultChoice);
    const auto expected = [&](const std::string& choice) {
      std::map<std::string, Lines> files;
      files[menu.configFile] =
          ShellLast(digits ? DigitConfigLines(config, choice[0]) : DosConfigLines(config, choice));
      if (!menu.batchFile.empty()) {
        Lines batch = SplitLines(menu.files.at(menu.batchFile));
        batch.insert(batch.begin(), "@SET CONFIG=" + choice);  // as DOS sets it
        files[menu.batchFile] = DosBatchLines(batch, nullptr, digits);
        if (digits) files[menu.batchFile].erase(files[menu.batchFile].begin());
      }
      return files;
    };
    const auto carriedOut = [&](std::map<std::string, Lines> files) {
      // What the CONFIG.SYS sets, the batch file starts with.
      std::string settings;
      for (const std::string& line : files[menu.configFile]) {
        if (line.rfind("SET CONFIG=", 0) == 0) settings = "@" + line;
      }
      for (auto& [name, lines] : files) {
        if (name.find(".BAT") == std::string::npos) {
          lines = NamesInUpperCase(ShellLast(lines));
          continue;
        }
        if (!settings.empty()) lines.insert(lines.begin(), settings);
        lines = DosBatchLines(lines, nullptr, digits);
        if (!settings.empty()) lines.erase(lines.begin());
      }
      return files;
    };
    if (digits) {
      // Set n is choice n, for every choice the kernel offers, 0 among them.
      for (const std::string& choice : dos.choices) {
        SCOPED_TRACE("set " + choice);
        EXPECT_EQ(carriedOut(Preview({"/L" + choice})), expected(choice));
      }
    } else {
      for (std::size_t k = 1; k <= dos.choices.size() && k <= 9; ++k) {
        SCOPED_TRACE("set " + std::to_string(k));
        EXPECT_EQ(carriedOut(Preview({"/L" + std::to_string(k)})), expected(dos.choices[k - 1]));
      }
      EXPECT_EQ(carriedOut(Preview({"/L0"})), expected(dos.defaultChoice));
    }
    // The options are the hands-off start's.
    EXPECT_EQ(carriedOut(Preview({})), expected(dos.defaultChoice));

    EXPECT_EQ(dos.choices, menu.choices);
    const RunResult check = Run({"--check"});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("warning"), std::string::npos) << check.out;
  }
}

// Every file below the drive's root with its bytes ("/" after a folder).
std::map<std::string, std::string> DriveFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[entry.is_directory() ? name + "/" : name] =
        entry.is_directory() ? "" : ReadWholeFile(entry.path());
  }
  return files;
}

TEST_F(ImportTest, RefusalsAndTroubleWriteNothingAndNameTheFile) {
  const std::string menu = JoinCrLf({"[menu]", "menuitem=ONE", "[ONE]", "FILES=30"});
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;  // a name ending in "/" is a folder
    std::vector<std::string> arguments;
    std::string path;         // QUENTARO_PATH
    std::string error;        // standard error, after "quentaro: "
    std::string folder = "";  // the current folder below the root
  };
  const Case cases[] = {
      {"no start-up file",
       {{"KELMAR.DAT", DataFile().Bytes()}},
       {"--import"},
       "C:\\",
       "no start-up file (CONFIG.SYS, AUTOEXEC.BAT, FDCONFIG.SYS or FDAUTO.BAT) in C:\\"},
      {"a template beside the start-up files",
       {{"CONFIG.SYS", menu}, {"AUTOEXEC.OPT", " ECHO x\r\n"}},
       {"--import"},
       "C:\\",
       "C:\\AUTOEXEC.OPT is there already: --import replaces no template"},
      {"a template that a run finds along PATH",
       {{"CONFIG.SYS", menu}, {"UTIL/", ""}, {"UTIL/FDAUTO.OPT", " ECHO x\r\n"}},
       {"--import"},
       "C:\\;C:\\UTIL",
       "C:\\UTIL\\FDAUTO.OPT is there already: --import replaces no template"},
      {"a template in the root, run from a folder that is not on PATH",
       {{"CONFIG.SYS", menu}, {"WORK/", ""}, {"CONFIG.OPT", " FILES=9\r\n"}},
       {"--import"},
       "C:\\UTIL",
       "C:\\CONFIG.OPT is there already: --import replaces no template",
       "WORK"},
      {"the name the original is kept under",
       {{"CONFIG.SYS", menu}, {"AUTOEXEC.BAT", "ECHO x\r\n"}, {"AUTOEXEC.OLD", "old\r\n"}},
       {"--import"},
       "C:\\",
       "C:\\AUTOEXEC.OLD is there already: --import keeps C:\\AUTOEXEC.BAT under that name and "
       "replaces nothing"},
      {"a data file with a description",
       {{"CONFIG.SYS", menu}, {"KELMAR.DAT", DataFile().Description('F', "Mouse").Bytes()}},
       {"--import"},
       "C:\\",
       "C:\\KELMAR.DAT holds descriptions or named sets already: --import replaces none"},
      {"a data file with a named set",
       {{"CONFIG.SYS", menu}, {"KELMAR.DAT", DataFile().Name(9, "Games").Bytes()}},
       {"--import"},
       "C:\\",
       "C:\\KELMAR.DAT holds descriptions or named sets already: --import replaces none"},
      {"two menus",
       {{"CONFIG.SYS", menu}, {"FDCONFIG.SYS", "1?FILES=9\r\n"}},
       {"--import"},
       "C:\\",
       "C:\\CONFIG.SYS and C:\\FDCONFIG.SYS both hold a boot menu: --import takes one menu only"},
      {"a start-up file that is a folder",
       {{"CONFIG.SYS", menu}, {"AUTOEXEC.BAT/", ""}},
       {"--import"},
       "C:\\",
       "C:\\AUTOEXEC.BAT: cannot be read (File access denied)"},
      {"a data file that cannot be read",
       {{"CONFIG.SYS", menu}, {"KELMAR.DAT/", ""}},
       {"--import"},
       "C:\\",
       "I/O Error: File access denied"},
      {"an argument",
       {{"CONFIG.SYS", menu}},
       {"--import", "A+"},
       "C:\\",
       "--import takes no arguments"},
      {"not first",
       {{"CONFIG.SYS", menu}},
       {"A+", "--import"},
       "C:\\",
       "--import is known only as the first argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    options_.environment["QUENTARO_PATH"] = c.path;
    if (!c.folder.empty()) options_.workingDirectory = Path(c.folder);
    for (const auto& [name, bytes] : c.files) {
      if (name.back() == '/') {
        fs::create_directory(Path(name));
      } else {
        Write(name, bytes);
      }
    }
    const auto before = DriveFiles(root_);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("quentaro: " + c.error + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(DriveFiles(root_), before);
  }
}

TEST_F(ImportTest, TheReportListsTheOptionsTheSetsAndEveryLineKeptAsItIs) {
  Write("CONFIG.SYS", JoinCrLf({
                          "[menu]",
                          "menuitem=NORMAL, Normal start",
                          "menuitem=NET, Start with the network",
                          "menudefault=NET,10",
                          "[common]",
                          "DOS=HIGH",
                          "DEVICE=C:\\DOS\\HIMEM.SYS",
                          "[NORMAL]",
                          "FILES=30",
                          "[NET]",
                          "include=NORMAL",
                          "DEVICE=C:\\NET\\IFSHLP.SYS",
                          "DEVICE?=C:\\NET\\EXTRA.SYS",
                          "[common]",
                          "LASTDRIVE=Z",
                      }));
  Write("AUTOEXEC.BAT", JoinCrLf({
                            "@ECHO OFF",
                            "PATH C:\\DOS;C:\\NET",
                            "GOTO %CONFIG%",
                            ":NET",
                            "C:\\NET\\NET START",
                            ":NORMAL",
                            "SET TEMP=C:\\TEMP",
                        }));
  // An even second, as DOS keeps file times.
  const struct timespec stamp[2] = {{1577880000, 0}, {1577880000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("CONFIG.SYS").c_str(), stamp, 0), 0);
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "C:\\CONFIG.SYS -> C:\\CONFIG.OPT: a menu of 2 items, each an option\n"
            "C:\\AUTOEXEC.BAT -> C:\\AUTOEXEC.OPT: the GOTO %CONFIG% sections under the letters "
            "of their items\n"
            "Options (C:\\KELMAR.DAT):\n"
            "  A  Normal start                   CONFIG=NORMAL\n"
            "  B  Start with the network         CONFIG=NET\n"
            "Sets:\n"
            "  0  Start with the netwo  B  (the menu's default, and the options now)\n"
            "  1  Normal start          A\n"
            "  2  Start with the netwo  B\n"
            "C:\\CONFIG.SYS:13: warning: a line confirmed at start-up is not turned into an "
            "option; kept as it is\n"
            "The start-up files stay as they are until the next run, which writes them anew "
            "from the templates; their originals are kept as C:\\CONFIG.OLD, C:\\AUTOEXEC.OLD.\n"
            "To go back, put the originals back and remove the templates:\n"
            "  cp -p " +
                root_ + "/CONFIG.OLD " + root_ + "/CONFIG.SYS && rm " + root_ +
                "/CONFIG.OPT\n"
                "  cp -p " +
                root_ + "/AUTOEXEC.OLD " + root_ + "/AUTOEXEC.BAT && rm " + root_ +
                "/AUTOEXEC.OPT\n");
  EXPECT_EQ(Read("CONFIG.OLD"), Read("CONFIG.SYS"));
  struct stat copy {};
  ASSERT_EQ(stat(Path("CONFIG.OLD").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mtime, 1577880000);
  EXPECT_EQ(Read("AUTOEXEC.OLD"), Read("AUTOEXEC.BAT"));
  EXPECT_EQ(Read("CONFIG.OPT"), JoinCrLf({
                                    " DOS=HIGH",
                                    " DEVICE=C:\\DOS\\HIMEM.SYS",
                                    " FILES=30",
                                    "B DEVICE=C:\\NET\\IFSHLP.SYS",
                                    "B DEVICE?=C:\\NET\\EXTRA.SYS",
                                    " LASTDRIVE=Z",
                                }));
  EXPECT_EQ(Read("AUTOEXEC.OPT"), JoinCrLf({
                                      "A @SET CONFIG=NORMAL",
                                      "B @SET CONFIG=NET",
                                      " @ECHO OFF",
                                      " PATH C:\\DOS;C:\\NET",
                                      "B C:\\NET\\NET START",
                                      " SET TEMP=C:\\TEMP",
                                  }));
}

TEST_F(ImportTest, AFailureAfterATemplateWasWrittenSaysWhichStandInTheWay) {
  Write("CONFIG.SYS", "FILES=30\r\n");
  Write("AUTOEXEC.BAT", "ECHO x\r\n");
  InjectFaults("QUENTARO_TEST_DEVICE_ERROR", "EIO-WRITE");  // the data file's writes fail
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("quentaro: written before the failure: C:\\CONFIG.OLD, "
                         "C:\\AUTOEXEC.OLD, C:\\CONFIG.OPT, C:\\AUTOEXEC.OPT; remove them to "
                         "import again\n"),
            std::string::npos)
      << run.err;
}

// A template written whole only at its close (it is smaller than a
// buffer), on a drive that takes no file past 30 bytes: the copy of the
// original fits, the template does not.
TEST_F(ImportTest, ATemplateThatFailsAtItsCloseIsTrouble) {
  Write("FDCONFIG.SYS", "1?A\r\n2?B\r\n");
  InjectFaults("QUENTARO_TEST_FILE_SIZE_LIMIT", "30");
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("quentaro: C:\\FDCONFIG.OPT: cannot be written ("), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("quentaro: written before the failure: C:\\FDCONFIG.OLD; remove it to "
                         "import again\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Read("FDCONFIG.OLD"), "1?A\r\n2?B\r\n");
}

// Inside an image the originals are kept as on a folder, and the way back
// is told in mtools' terms.
TEST_F(ImportTest, OnAnImageTheOriginalsAreKeptAndTheWayBackIsMcopy) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  const std::string config = JoinCrLf({"[menu]", "menuitem=ONE", "[ONE]", "FILES=30"});
  Write("CONFIG.SYS", config);
  RunOnImages({{'C', root_, 12}}, "C:\\");
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("CONFIG.OLD"), config);
  const std::string image = ImagePath(images_.front());
  EXPECT_NE(
      run.out.find("To go back, put the originals back and remove the templates:\n"
                   "  mcopy -o -m -i " +
                   image + " ::/CONFIG.OLD ::/CONFIG.SYS && mdel -i " + image + " ::/CONFIG.OPT\n"),
      std::string::npos)
      << run.out;
}

TEST_F(ImportTest, WithoutAMenuEveryLineIsAlwaysWrittenAndTheStatusIsZero) {
  const std::string config = "FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n";
  Write("CONFIG.SYS", config);
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "C:\\CONFIG.SYS -> C:\\CONFIG.OPT: every line always written");
  EXPECT_EQ(Read("CONFIG.OPT"), " FILES=30\r\n DEVICE=C:\\DOS\\HIMEM.SYS\r\n");
  EXPECT_EQ(Read("KELMAR.DAT").size(), DataFile::Size);
  // The next run writes the same CONFIG.SYS.
  EXPECT_EQ(Run({"/C"}).status, 0);
  EXPECT_EQ(Read("CONFIG.SYS"), config);
}

// A run from another folder does not find the templates the import writes
// in the root; the note names that folder as --where does, a control byte in
// its name escaped, never sent to the terminal as itself.
struct NotFoundCase {
  const char* name;
  const char* folder;     // the current folder below C:'s root
  const char* dosFolder;  // how the note names it
};

void PrintTo(const NotFoundCase& c, std::ostream* out) {
  *out << c.name;
}

class ImportNotFoundTest : public ImportTest, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(ImportNotFoundTest, ATemplateThatARunDoesNotFindIsNoted) {
  fs::create_directory(Path(GetParam().folder));
  Write("CONFIG.SYS", "FILES=30\r\n");
  options_.workingDirectory = Path(GetParam().folder);
  options_.environment["QUENTARO_PATH"] = "C:\\UTIL";
  const RunResult run = Run({"--import"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(std::string("C:\\CONFIG.OPT: note: a run in ") + GetParam().dosFolder +
                         " does not find it (it looks in the current directory and along PATH)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(Path(std::string(GetParam().folder) + "/KELMAR.DAT")));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ImportNotFoundTest,
    ::testing::Values(NotFoundCase{"Plain", "WORK", "C:\\WORK"},
                      NotFoundCase{"ControlBytes", "W\x1b[31m", "C:\\W\\x1B[31M"}),
    [](const ::testing::TestParamInfo<NotFoundCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quentaro::e2e
