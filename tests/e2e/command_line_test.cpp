// The command-line mode of the real program, on temporary drives.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"
#include "support/fat_image.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

// Two drives below the test's folder: C: with the current directory C:\WORK,
// and D: whose D:\UTIL is the whole DOS PATH.
class CommandLineFolderTest : public DriveTest {
 protected:
  CommandLineFolderTest() : DriveTest("quentaro-e2e") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(C("WORK"));
    fs::create_directories(D("UTIL"));
    options_.workingDirectory = C("WORK");
    options_.environment["QUENTARO_DRIVES"] = "C=" + C("") + ";D=" + D("");
    options_.environment["QUENTARO_PATH"] = "D:\\UTIL";
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
  }

  std::string C(const std::string& relative) const { return root_ + "/c/" + relative; }
  std::string D(const std::string& relative) const { return root_ + "/d/" + relative; }

  static void Write(const std::string& path, const std::string& bytes) {
    WriteWholeFile(path, bytes);
  }
  static std::string Read(const std::string& path) { return ReadWholeFile(path); }
  static bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }

  void WriteTemplates() {
    Write(D("UTIL/CONFIG.OPT"),
          " FILES=30\r\nA DEVICE=A.SYS\r\na DEVICE=NOTA.SYS\r\nA&B DEVICE=AB.SYS\r\n");
    Write(D("UTIL/AUTOEXEC.OPT"), " @ECHO OFF\r\nB SET B=ON\r\n CALL LAST.BAT\r\n REM gone\r\n");
  }
};

// The same two drives as folders and as images (C: FAT32, D: a FAT12
// floppy), for every case that does not depend on what only a host folder
// has (links, the host's PATH, faults planted in the program's host calls).
class CommandLineTest : public CommandLineFolderTest,
                        public testing::WithParamInterface<DriveKind> {
 protected:
  void SetUp() override {
    CommandLineFolderTest::SetUp();
    if (GetParam() == DriveKind::Image) {
      QUENTARO_REQUIRE_IMAGE_TOOLS();
      RunOnImages({{'C', C(""), 32}, {'D', D(""), 12}}, "C:\\WORK");
    }
  }
};

INSTANTIATE_TEST_SUITE_P(DriveKinds, CommandLineTest,
                         testing::Values(DriveKind::Folder, DriveKind::Image), DriveKindName);

TEST_P(CommandLineTest, ArgumentsChangeOptionsAndRegenerateBothFiles) {
  WriteTemplates();
  const RunResult run = Run({"A+", "b+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::string data = Read(C("WORK/KELMAR.DAT"));  // created in the current directory
  ASSERT_EQ(data.size(), DataFile::Size);
  EXPECT_EQ(data[DataFile::OptionAt('A')], 1);
  EXPECT_EQ(data[DataFile::OptionAt('B')], 1);
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=A.SYS\r\nDEVICE=AB.SYS\r\n");
  EXPECT_EQ(Read(D("AUTOEXEC.BAT")), "@ECHO OFF\r\nSET B=ON\r\nCALL LAST.BAT\r\n");

  // A second run loads what the first stored.
  const RunResult again = Run({"A-"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=NOTA.SYS\r\n");
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT"))[DataFile::OptionAt('B')], 1);
}

TEST_P(CommandLineTest, FreeDosTemplatesGiveAllFourStartupFiles) {
  WriteTemplates();
  Write(D("UTIL/FDCONFIG.OPT"), " FILES=40\r\nA DEVICE=A.SYS\r\n");
  Write(D("UTIL/FDAUTO.OPT"), "b SET B=OFF\r\n");
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=A.SYS\r\n");
  EXPECT_EQ(Read(D("AUTOEXEC.BAT")), "@ECHO OFF\r\nCALL LAST.BAT\r\n");
  EXPECT_EQ(Read(D("FDCONFIG.SYS")), "FILES=40\r\nDEVICE=A.SYS\r\n");
  EXPECT_EQ(Read(D("FDAUTO.BAT")), "SET B=OFF\r\n");

  // Without their templates the FreeDOS files are left as they are.
  fs::remove(D("UTIL/FDAUTO.OPT"));
  Write(D("FDAUTO.BAT"), "MINE\r\n");
  ASSERT_EQ(Run({"B+"}).status, 0);
  EXPECT_EQ(Read(D("FDAUTO.BAT")), "MINE\r\n");
  EXPECT_EQ(Read(D("FDCONFIG.SYS")), "FILES=40\r\nDEVICE=A.SYS\r\n");
}

TEST_P(CommandLineTest, SetsAndClearAcrossRuns) {
  WriteTemplates();
  ASSERT_EQ(Run({"/C", "A+", "B+", "/S2"}).status, 0);
  ASSERT_EQ(Run({"/C"}).status, 0);
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=NOTA.SYS\r\n");
  ASSERT_EQ(Run({"/L2"}).status, 0);
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=A.SYS\r\nDEVICE=AB.SYS\r\n");
  const std::string data = Read(C("WORK/KELMAR.DAT"));
  EXPECT_EQ(data[DataFile::SetFlagAt(2, 'A')], 1);
}

TEST_P(CommandLineTest, DisplaySwitchAloneStillRegenerates) {
  WriteTemplates();
  for (const char* argument : {"/BW", "/R", "/r-"}) {
    fs::remove(D("CONFIG.SYS"));
    const RunResult run = Run({argument});
    EXPECT_EQ(run.status, 0) << argument << run.err;
    EXPECT_TRUE(Exists(D("CONFIG.SYS"))) << argument;
  }
}

TEST_P(CommandLineTest, RunsThatTouchNothing) {
  WriteTemplates();
  struct QuietCase {
    std::vector<std::string> arguments;
    std::string capsLock;
    int status;
    std::string out, err;  // a text each must contain ("" = must be empty)
  };
  const QuietCase cases[] = {
      {{}, "off", 1, "", "the option editor needs a terminal"},
      {{"/A"}, "off", 0, "", ""},
      {{"/a", "B+"}, "off", 0, "", ""},
      {{"/A"}, "on", 1, "", "the option editor needs a terminal"},
      {{"--help"}, "off", 0, "Usage: quentaro", ""},
      {{"-h"}, "off", 0, "Usage: quentaro", ""},
      {{"/?"}, "off", 0, "Usage: quentaro", ""},
      {{"--version"}, "off", 0, "quentaro ", ""},
  };
  for (const QuietCase& c : cases) {
    options_.environment["QUENTARO_CAPSLOCK"] = c.capsLock;
    const RunResult run = Run(c.arguments);
    const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_EQ(run.status, c.status) << label << run.err;
    if (c.out.empty())
      EXPECT_EQ(run.out, "") << label;
    else
      EXPECT_NE(run.out.find(c.out), std::string::npos) << label << run.out;
    if (c.err.empty())
      EXPECT_EQ(run.err, "") << label;
    else
      EXPECT_NE(run.err.find(c.err), std::string::npos) << label << run.err;
    EXPECT_FALSE(Exists(C("WORK/KELMAR.DAT"))) << label;
    EXPECT_FALSE(Exists(D("CONFIG.SYS"))) << label;
    EXPECT_FALSE(Exists(D("AUTOEXEC.BAT"))) << label;
  }
}

TEST_P(CommandLineTest, DataFileAlongPathIsSavedThereWithItsTime) {
  WriteTemplates();
  Write(D("UTIL/kelmar.dat"), DataFile().Bytes());
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001, an even second
  utimensat(AT_FDCWD, D("UTIL/kelmar.dat").c_str(), times, 0);

  const RunResult run = Run({"C+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Exists(C("WORK/KELMAR.DAT")));
  EXPECT_EQ(Read(D("UTIL/kelmar.dat"))[DataFile::OptionAt('C')], 1);
  struct stat info;
  ASSERT_EQ(stat(D("UTIL/kelmar.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
}

TEST_F(CommandLineFolderTest, HostPathIsTranslatedWhenNoDosPathIsGiven) {
  WriteTemplates();
  options_.unset.push_back("QUENTARO_PATH");
  options_.environment["PATH"] = "/usr/bin:" + D("UTIL") + ":/bin";
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=A.SYS\r\n");
}

TEST_P(CommandLineTest, TemplateTimeIsStampedOnTheOutput) {
  WriteTemplates();
  struct timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
  utimensat(AT_FDCWD, D("UTIL/CONFIG.OPT").c_str(), times, 0);
  ASSERT_EQ(Run({"A+"}).status, 0);
  struct stat info;
  ASSERT_EQ(stat(D("CONFIG.SYS").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1200000000);
}

TEST_F(CommandLineFolderTest, CurrentDirectoryOnNoDriveEndsAtOnce) {
  options_.environment["QUENTARO_DRIVES"] = "C=" + D("");
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("QUENTARO_DRIVES"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(C("WORK/KELMAR.DAT")));
}

TEST_P(CommandLineTest, MissingDirectoryOnPathIsPassedOver) {
  WriteTemplates();
  options_.environment["QUENTARO_PATH"] = "C:\\NOSUCH;Q:\\;D:\\UTIL";
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Exists(D("CONFIG.SYS")));
}

TEST_P(CommandLineTest, DataFileBytesSurviveARunExceptTheFlagsChanged) {
  WriteTemplates();
  DataFile file = DataFile::Pattern(13, 5);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    file.Flag(letter, 0);                                                     // every option off
    file.DescriptionLength(letter, static_cast<std::uint8_t>(letter - 'A'));  // lengths 0..25
  }
  for (int k = 0; k < 10; ++k) file.NameLength(k, static_cast<std::uint8_t>(k));
  const std::string original = file.Bytes();
  Write(C("WORK/KELMAR.DAT"), original);

  const RunResult run = Run({"B+", "/S7"});
  ASSERT_EQ(run.status, 0) << run.err;
  file.Flag('B', 1);  // option B, reserved byte and texts untouched
  for (char letter = 'A'; letter <= 'Z'; ++letter) file.SetFlag(7, letter, letter == 'B' ? 1 : 0);
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT")), file.Bytes());
}

TEST_P(CommandLineTest, OnlyTheFirstEightyCharactersOfPathAreSearched) {
  WriteTemplates();
  const std::string filler = "C:\\" + std::string(74, 'X');  // 77 characters
  options_.environment["QUENTARO_PATH"] = filler + ";D:\\UTIL";
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Exists(D("CONFIG.SYS")));  // the templates lie beyond the cut
  EXPECT_TRUE(Exists(C("WORK/KELMAR.DAT")));

  options_.environment["QUENTARO_PATH"] = "C:\\X;D:\\UTIL";
  ASSERT_EQ(Run({"A+"}).status, 0);
  EXPECT_TRUE(Exists(D("CONFIG.SYS")));
}

// The command tail holds 127 characters: an argument that ends at the 127th
// counts whole; one that ends at the 128th loses its last character. "B+"
// cut to "B" turns B over, so with B on the two differ.
TEST_P(CommandLineTest, TheCommandTailKeepsItsFirst127Characters) {
  WriteTemplates();
  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "ends at the 127th" : "ends at the 128th");
    Write(C("WORK/KELMAR.DAT"), DataFile().Option('B', true).Bytes());
    // " " + filler + " B+": the filler is a word that means nothing.
    const std::string filler = "/" + std::string(fits ? 122 : 123, 'X');
    ASSERT_EQ(1 + filler.size() + 1 + 2, fits ? 127u : 128u);
    const RunResult run = Run({filler, "B+"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read(C("WORK/KELMAR.DAT"))[DataFile::OptionAt('B')], fits ? 1 : 0);
  }
}

// A QUENTARO_DRIVES entry that names nothing on the host is refused with a
// message of its own: the entry, the likely slip and what to write instead;
// nothing is read or written.
TEST_F(CommandLineFolderTest, DriveEntriesThatNameNothingSayWhatToWrite) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  const std::string floppy = root_ + "/floppy.img";
  ASSERT_TRUE(testing_support::MakeFatImage(floppy));
  const std::string work = fs::canonical(C("WORK")).string();
  const std::string start = "quentaro: QUENTARO_DRIVES: ";
  const std::string mtoolsForm =
      " is how mtools names a file system's place in an image; the drive names the image and "
      "its partition number: write ";
  struct Case {
    std::string entry;
    std::string message;
  };
  std::vector<Case> cases = {
      {"C=" + root_ + "/nosuchfolder",
       "C=" + root_ + "/nosuchfolder: there is no folder or image " + root_ +
           "/nosuchfolder; make it (mkdir -p " + root_ +
           "/nosuchfolder for a folder), or name one that is there."},
      {"C=~/dos",
       "C=~/dos: \"~\" is not expanded inside a variable's value; write the full path, "
       "C=/tmp/dos (in the shell, C=$HOME/dos without quotes around it)."},
      {"C=demo", "C=demo: there is no folder or image demo in the current directory " + work +
                     ", where a relative path starts; write the full path (C=/srv/dos/c, "
                     "C=/vm/dos.img:1)."},
      {"C=" + C("") + ",D=/srv/d",
       "C=" + C("") + ",D=/srv/d: entries are separated by \";\", not \",\": write C=" + C("") +
           ";D=/srv/d."},
      {"C=" + floppy + "@@0", "C=" + floppy + "@@0: \"@@0\"" + mtoolsForm + "C=" + floppy + "."},
      {"C=/vm/gone.img@@32256",
       "C=/vm/gone.img@@32256: \"@@32256\"" + mtoolsForm +
           "C=/vm/gone.img:N (partition N), or C=/vm/gone.img for its first FAT partition."},
      {"C",
       "\"C\" is not of the form LETTER=DIRECTORY or LETTER=IMAGE[:PARTITION] (for example "
       "C=/srv/dos/c or C=/vm/dos.img:1)."},
  };
  // A partitioned disk: the offset --where shows leads to its partition.
  if (testing_support::ToolOnPath("sfdisk")) {
    const std::string disk = root_ + "/disk.img";
    { std::ofstream make(disk); }
    ASSERT_EQ(truncate(disk.c_str(), 20 * 1024 * 1024), 0);
    WriteWholeFile(root_ + "/layout",
                   "label: dos\nstart=2048, size=4096, type=83\n"
                   "start=6144, size=32768, type=6\n");
    ASSERT_EQ(
        testing_support::RunTool({"sh", "-c", "sfdisk -q '" + disk + "' < '" + root_ + "/layout'"})
            .status,
        0);
    ASSERT_EQ(testing_support::RunTool(
                  {testing_support::MkfsFat(), "-F", "16", "--offset", "6144", disk, "16384"})
                  .status,
              0);
    const std::string offset = std::to_string(6144 * 512);
    cases.push_back({"C=" + disk + "@@" + offset, "C=" + disk + "@@" + offset + ": \"@@" + offset +
                                                      "\"" + mtoolsForm + "C=" + disk + ":2."});
  }
  WriteTemplates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    options_.environment["QUENTARO_DRIVES"] = c.entry;
    const RunResult run = Run({"A+"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, start + c.message + "\n");
    EXPECT_FALSE(Exists(C("WORK/KELMAR.DAT")));
  }
}

// A drive with start-up files and no template: the run makes the data file
// and writes nothing else, and says what would make the templates. Once a
// template is there, nothing is said, also of a start-up file that still
// has none (the import replaces no template, so it would refuse).
TEST_P(CommandLineTest, StartupFilesWithoutTemplatesSuggestTheImport) {
  Write(C("CONFIG.SYS"), "FILES=30\r\n");
  Write(C("AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "quentaro: C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT have no template, so no run writes "
            "them: quentaro --import makes templates of them\n");
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT"))[0], 1);
  EXPECT_EQ(Read(C("CONFIG.SYS")), "FILES=30\r\n");

  Write(D("UTIL/CONFIG.OPT"), " FILES=30\r\n");
  const RunResult templated = Run({"A-"});
  EXPECT_EQ(templated.status, 0);
  EXPECT_EQ(templated.err, "");
}

// A start-up file that is not written gets one line naming it on the drive
// and on the host, and why: on a folder the host's reason with its mend, in
// an image what the image holds in its place. The others are written.
TEST_P(CommandLineTest, AStartupFileNotWrittenIsNamedWithItsReason) {
  WriteTemplates();
  Write(D("CONFIG.SYS"), "OLD\r\n");
  chmod(D("CONFIG.SYS").c_str(), 0444);  // in an image: the read-only attribute
  fs::create_directories(D("AUTOEXEC.BAT"));
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);
  const std::string d = OnImages() ? ImagePath(images_[1]) + "::" : fs::canonical(D("")).string();
  const std::string expected =
      OnImages()
          ? "quentaro: D:\\CONFIG.SYS (" + d +
                "/CONFIG.SYS) was not written: File access denied: it is read-only\n"
                "quentaro: D:\\AUTOEXEC.BAT (" +
                d + "/AUTOEXEC.BAT) was not written: File access denied: a folder has its name\n"
          : "quentaro: D:\\CONFIG.SYS (" + d +
                "/CONFIG.SYS) was not written: File access denied; " + d +
                "/CONFIG.SYS: permission denied (chmod u+w " + d +
                "/CONFIG.SYS)\n"
                "quentaro: D:\\AUTOEXEC.BAT (" +
                d + "/AUTOEXEC.BAT) was not written: File access denied; " + d +
                "/AUTOEXEC.BAT: is a directory\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT"))[0], 1);
  EXPECT_EQ(Read(D("CONFIG.SYS")), "OLD\r\n");
  chmod(D("CONFIG.SYS").c_str(), 0644);

  // Only the data file and the templates there: the start-up files follow.
  fs::remove(D("AUTOEXEC.BAT"));
  const RunResult written = Run({"A-"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=NOTA.SYS\r\n");
}

// The user a run is made as when its files are another's (the tests run as
// the super-user, for whom permission bits on a folder mean nothing).
constexpr int OtherUser = 65534;

// The permission troubles a user meets on a drive someone else installed
// (a data file that may be read, not written; an image of mode 644 owned by
// root): the commands that only read work, and a run that would write is
// told once in DOS words and once with the host's reason and the owner, and
// writes nothing.
TEST_P(CommandLineTest, AnotherUsersDriveIsToldOnceWithTheOwner) {
  if (geteuid() != 0) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "needs the super-user";
    GTEST_SKIP() << "needs the super-user, to run the program as another user";
  }
  WriteTemplates();
  Write(C("WORK/KELMAR.DAT"), DataFile().Bytes());
  Write(D("CONFIG.SYS"), "FILES=30\r\nDEVICE=NOTA.SYS\r\n");
  Write(D("AUTOEXEC.BAT"), "@ECHO OFF\r\nCALL LAST.BAT\r\n");
  for (const std::string& folder : {root_, C(""), C("WORK"), D(""), D("UTIL"), imagesFolder_}) {
    if (!folder.empty()) chmod(folder.c_str(), 0755);
  }
  options_.user = OtherUser;
  for (const char* command : {"--list", "--where", "--check", "--preview", "--diff"}) {
    SCOPED_TRACE(command);
    const RunResult run = Run({command});
    EXPECT_LT(run.status, 2) << run.err;  // --check's findings are 1
    EXPECT_EQ(run.err, "");
  }
  const RunResult run = Run({"A+"});
  options_.user = -1;
  EXPECT_EQ(run.status, 1);
  const std::string owner =
      "(it belongs to root: run as root, or have root make it writable for you)";
  if (OnImages()) {
    EXPECT_EQ(run.err,
              "quentaro: Problem: Disk is write-protected\n"
              "quentaro: Device: C:\n"
              "quentaro: Remove the write protect tab to continue\n"
              "quentaro: Retry or Abort: A\n"
              "quentaro: " +
                  ImagePath(images_[0]) + ": permission denied " + owner +
                  "\n"
                  "quentaro: D:\\CONFIG.SYS and D:\\AUTOEXEC.BAT were left as they were: "
                  "the data file C:\\WORK\\KELMAR.DAT was not saved, and what boots "
                  "must be what it holds\n");
  } else {
    EXPECT_EQ(run.err,
              "quentaro: I/O Error: File access denied\n"
              "quentaro: Operation: Open file for Reading.\n"
              "quentaro: Path: C:\\WORK\\\n"
              "quentaro: File: KELMAR.DAT\n"
              "quentaro: " +
                  fs::canonical(C("WORK/KELMAR.DAT")).string() + ": permission denied " + owner +
                  "\n");
  }
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT")), DataFile().Bytes());
  EXPECT_EQ(Read(D("CONFIG.SYS")), "FILES=30\r\nDEVICE=NOTA.SYS\r\n");
}

TEST_P(CommandLineTest, ReadOnlyDataFile) {
  WriteTemplates();
  Write(C("WORK/KELMAR.DAT"), DataFile().Bytes());
  chmod(C("WORK/KELMAR.DAT").c_str(), 0444);
  const RunResult run = Run({"A+"});
  // Reported; then the command-line mode ends without writing anything, so
  // an empty store never replaces the file.
  EXPECT_EQ(run.status, 1);
  // On a folder the host file follows, with the host's reason and its mend.
  const std::string host = fs::canonical(C("WORK/KELMAR.DAT"));
  EXPECT_EQ(
      run.err,
      "quentaro: I/O Error: File access denied\n"
      "quentaro: Operation: Open file for Reading.\n"
      "quentaro: Path: C:\\WORK\\\n"
      "quentaro: File: KELMAR.DAT\n" +
          (OnImages() ? ""
                      : "quentaro: " + host + ": permission denied (chmod u+w " + host + ")\n"));
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT")), DataFile().Bytes());
  EXPECT_FALSE(Exists(D("CONFIG.SYS")));
}

// A folder named KELMAR.DAT is no missing data file: the load fails on it
// and says where, and the run writes nothing.
TEST_P(CommandLineTest, DirectoryWhereTheDataFileBelongs) {
  WriteTemplates();
  fs::create_directories(C("WORK/KELMAR.DAT"));
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "quentaro: I/O Error: File access denied\n"
            "quentaro: Operation: Open file for Reading.\n"
            "quentaro: Path: C:\\WORK\\\n"
            "quentaro: File: KELMAR.DAT\n" +
                (OnImages() ? ""
                            : "quentaro: " + fs::canonical(C("WORK")).string() +
                                  "/KELMAR.DAT: is a directory\n"));
  EXPECT_TRUE(fs::is_directory(C("WORK/KELMAR.DAT")));
  EXPECT_FALSE(Exists(D("CONFIG.SYS")));
  EXPECT_FALSE(Exists(D("AUTOEXEC.BAT")));
}

// A link to nowhere is no data file: the save makes one where it points,
// and where that folder is missing the report names the folder looked in.
TEST_F(CommandLineFolderTest, DataFileLinkIntoAMissingDirectory) {
  WriteTemplates();
  fs::create_symlink(root_ + "/gone/KELMAR.DAT", C("WORK/KELMAR.DAT"));
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);  // the data file was not written, nor the start-up files
  EXPECT_EQ(run.err,
            "quentaro: I/O Error: Path not found\n"
            "quentaro: Operation: Open file for Writing.\n"
            "quentaro: Path: C:\\WORK\\\n"
            "quentaro: File: KELMAR.DAT\n"
            "quentaro: D:\\CONFIG.SYS and D:\\AUTOEXEC.BAT were left as they were: the data "
            "file C:\\WORK\\KELMAR.DAT was not saved, and what boots must be what it holds\n");
  EXPECT_TRUE(fs::is_symlink(C("WORK/KELMAR.DAT")));
  EXPECT_FALSE(Exists(D("CONFIG.SYS")));
  EXPECT_FALSE(Exists(D("AUTOEXEC.BAT")));
}

TEST_F(CommandLineFolderTest, TooManyOpenFilesEndsWithItsCode) {
  WriteTemplates();
  Write(C("WORK/KELMAR.DAT"), DataFile().Bytes());
  InjectFaults("QUENTARO_TEST_EXHAUST_DESCRIPTORS", "1");
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_EQ(run.err,
            "quentaro: I/O Error: Too many open files\n"
            "quentaro: Operation: Open file for Reading.\n"
            "quentaro: Path: C:\\WORK\\\n"
            "quentaro: File: KELMAR.DAT\n"
            "quentaro: " +
                fs::canonical(C("WORK/KELMAR.DAT")).string() + ": too many open files\n");
  EXPECT_FALSE(Exists(D("CONFIG.SYS")));  // the program ended before generating
}

// Room for part of the save: the data file is not saved, so neither start-up
// file is written either (what boots would not be what the data file holds).
TEST_F(CommandLineFolderTest, FullDiskKeepsThePreviousFiles) {
  WriteTemplates();
  const std::string previous = DataFile::EveryByte(7).Bytes();
  Write(C("WORK/KELMAR.DAT"), previous);
  Write(D("CONFIG.SYS"), "OLD CONFIG\r\n");
  // A CONFIG.SYS past the limit too; AUTOEXEC.BAT stays below it.
  std::string longTemplate;
  for (int i = 0; i < 10; ++i) longTemplate += " REM " + std::string(100, 'x') + "\r\n";
  Write(D("UTIL/CONFIG.OPT"), longTemplate);
  InjectFaults("QUENTARO_TEST_FILE_SIZE_LIMIT", "600");
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);  // files that were to be written were not
  EXPECT_NE(run.err.find("I/O Error: Disk is full\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Operation: Write to file.\n"), std::string::npos) << run.err;
  EXPECT_EQ(Read(C("WORK/KELMAR.DAT")), previous);
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(C("WORK"))) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"KELMAR.DAT"});  // no copy left behind
  EXPECT_EQ(Read(D("CONFIG.SYS")), "OLD CONFIG\r\n");
  EXPECT_FALSE(Exists(D("AUTOEXEC.BAT")));  // it would fit, but must follow the data file
  EXPECT_NE(run.err.find("quentaro: D:\\CONFIG.SYS and D:\\AUTOEXEC.BAT were left as they "
                         "were: the data file C:\\WORK\\KELMAR.DAT was not saved"),
            std::string::npos)
      << run.err;
  names.clear();
  for (auto& entry : fs::directory_iterator(D(""))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CONFIG.SYS", "UTIL"}));
}

}  // namespace
}  // namespace quentaro::e2e
