// The command-line mode of the real program in odd folders: deep paths up
// to the host's limit, folders differing only in case, names with control
// bytes, links, and folders that forbid a new file.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/file_faults_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

// The last name of a DOS full path cut to 79 characters.
std::string NameAfterTheCut(const std::string& dosFolder, const std::string& name) {
  const std::string cut = (dosFolder + "\\" + name).substr(0, 79);
  return cut.substr(cut.rfind('\\') + 1);
}

TEST_F(FileFaultsTest, DeepFolderPathsAreNeverCut) {
  const std::string deep =
      "MACHINES/MSDOS622/DRIVE_C/UTILITIES/BOOTCONF/PROFILES/NNNNNNNNNNNNNNNNNN";
  std::string dosFolder = "C:\\" + deep;
  for (char& c : dosFolder) c = c == '/' ? '\\' : c;
  // Files named as the cut full paths would name them, beside the real ones.
  const std::string dataSibling = NameAfterTheCut(dosFolder, "KELMAR.DAT");
  const std::string templateSibling = NameAfterTheCut(dosFolder, "CONFIG.OPT");
  ASSERT_FALSE(dataSibling.empty());
  ASSERT_NE(dataSibling, "KELMAR.DAT");
  ASSERT_NE(templateSibling, "CONFIG.OPT");
  InDirectory(deep);
  WriteFile(C(deep + "/KELMAR.DAT"), DataFileImage('\x11'));
  WriteFile(C(deep + "/" + dataSibling), "a user's text\n");
  WriteFile(C(deep + "/CONFIG.OPT"), "A DEVICE=A.SYS\r\nB DEVICE=B.SYS\r\n");
  if (templateSibling != dataSibling) WriteFile(C(deep + "/" + templateSibling), "a user's text\n");
  WriteFile(C("CONFIG.SYS"), "OLD\r\n");

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = DataFileImage('\x11');
  expected[32] = 1;
  EXPECT_EQ(ReadFile(C(deep + "/KELMAR.DAT")), expected);
  EXPECT_EQ(ReadFile(C(deep + "/" + dataSibling)), "a user's text\n");
  EXPECT_EQ(ReadFile(C(deep + "/" + templateSibling)), "a user's text\n");
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "DEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(C(deep))) ++count;
  EXPECT_EQ(count, templateSibling != dataSibling ? 4u : 3u);  // nothing new beside them
}

// A host folder whose path is exactly length characters long, below base.
std::string MakeFolderOfLength(const std::string& base, std::size_t length) {
  std::string path = base;
  for (char name = 'A'; path.size() < length; ++name) {
    const std::size_t left = length - path.size() - 1;
    // Each name at most 200 characters, and never leave less than 2 for the next.
    std::size_t size = std::min<std::size_t>(200, left);
    if (left > size && left - size < 2) size -= 2;
    path += "/" + std::string(size, name);
  }
  fs::create_directories(path);
  return path;
}

// A drive whose root lies at 4,080 characters, close to the host's limit of
// 4,096 for a path: its files (4,091 characters) are read there, and so they
// are saved and generated there, although the full path of a new copy beside
// them (".KELMAR.DAT.XXXXXX") would be past the limit. Leftovers are removed
// there and a signal leaves no copy there either.
TEST_F(FileFaultsTest, AFolderAtTheHostPathLimitIsSavedAndGeneratedIn) {
  const std::string deep = MakeFolderOfLength(root_ + "/c", 4080);
  ASSERT_EQ(deep.size(), 4080u);
  options_.environment["QUENTARO_DRIVES"] = "C=" + deep;
  options_.workingDirectory = deep;
  WriteFile(deep + "/KELMAR.DAT", DataFileImage('\x11'));
  WriteFile(deep + "/CONFIG.OPT", "A DEVICE=A.SYS\r\nB DEVICE=B.SYS\r\n");
  WriteFile(deep + "/AUTOEXEC.OPT", " @ECHO OFF\r\n");
  ASSERT_EQ(ReadFile(deep + "/KELMAR.DAT").size(), DataFile::Size);

  RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = DataFileImage('\x11');
  expected[32] = 1;
  EXPECT_EQ(ReadFile(deep + "/KELMAR.DAT"), expected);
  EXPECT_EQ(ReadFile(deep + "/CONFIG.SYS"), "DEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
  EXPECT_EQ(ReadFile(deep + "/AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  EXPECT_EQ(Temporaries(deep), std::vector<std::string>{});

  // A killed run's copy, made the only way it can be: by its name in the folder.
  const int folder = open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const int left = openat(folder, ".KELMAR.DAT.Left01", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(left, 0);
  close(left);
  close(folder);
  ASSERT_EQ(Temporaries(deep), std::vector<std::string>{".KELMAR.DAT.Left01"});
  run = Run({"A-"});
  EXPECT_EQ(run.status, 0) << run.err;
  expected[0] = 0;
  EXPECT_EQ(ReadFile(deep + "/KELMAR.DAT"), expected);
  EXPECT_EQ(ReadFile(deep + "/CONFIG.SYS"), "DEVICE=B.SYS\r\n");
  EXPECT_EQ(Temporaries(deep), std::vector<std::string>{});

  // A run ended by a signal while its CONFIG.SYS is half made.
  RunOptions stalled = options_;
  AddFaultInjection(stalled, "QUENTARO_TEST_STALL_READ", "CONFIG.OPT");
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = StartProgram({"A+"}, stalled, null, null, null);
  close(null);
  // The data file's copy comes and goes first, in the same folder.
  const auto generating = [&deep] {
    const std::vector<std::string> names = Temporaries(deep);
    return names.size() == 1 && names[0].starts_with(".CONFIG.SYS.");
  };
  const long long deadline = SteadyMilliseconds() + 20000;
  while (!generating() && SteadyMilliseconds() < deadline) usleep(1000);
  EXPECT_TRUE(generating()) << "the run is not in its generation";
  kill(child, SIGTERM);
  EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + SIGTERM);
  EXPECT_EQ(ReadFile(deep + "/CONFIG.SYS"), "DEVICE=B.SYS\r\n");
  EXPECT_EQ(Temporaries(deep), std::vector<std::string>{});
}

TEST_F(FileFaultsTest, FolderTwinsDifferingInCaseKeepTheFoundOne) {
  // The run works in "sub"; "Sub" and "SUB" are its twins.
  InDirectory("sub");
  WriteFile(C("sub/KELMAR.DAT"), DataFileImage('\x22'));
  WriteFile(C("sub/CONFIG.OPT"), "A DEVICE=A.SYS\r\nB DEVICE=B.SYS\r\n");
  WriteFile(C("Sub/KELMAR.DAT"), DataFileImage('\x33'));
  fs::create_directories(C("SUB"));

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = DataFileImage('\x22');
  expected[32] = 1;
  EXPECT_EQ(ReadFile(C("sub/KELMAR.DAT")), expected);
  EXPECT_EQ(ReadFile(C("Sub/KELMAR.DAT")), DataFileImage('\x33'));
  EXPECT_FALSE(PathExists(C("SUB/KELMAR.DAT")));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "DEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
}

// Bytes from variables and folder names reach standard error escaped, so
// the terminal never takes them as commands.
TEST_F(FileFaultsTest, ControlBytesOnStandardErrorAreEscaped) {
  RunOptions options = options_;
  options.environment["QUENTARO_DRIVES"] = "C=" + C("") + ";X\x1b[31m";
  RunResult run = RunProgram({"A+"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("X\\x1B[31m"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;

  InDirectory("bell\x07");
  WriteFile(C("bell\x07/KELMAR.DAT"), DataFileImage('\x66'));
  chmod(C("bell\x07/KELMAR.DAT").c_str(), 0444);
  run = Run({"A+"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quentaro: Path: C:\\BELL\\x07\\\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
}

// What the user's guide says of hard links: the name the program uses gets the
// new file, the other names keep the old contents.
TEST_F(LargeRunTest, ASaveReplacesOneNameOfAHardLink) {
  WriteFiles(4 << 10);
  fs::create_hard_link(C("WORK/KELMAR.DAT"), C("WORK/BACKUP.DAT"));
  ASSERT_EQ(Run({"B+"}).status, 0);
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, false));
  EXPECT_EQ(ReadFile(C("WORK/BACKUP.DAT")), DataFileWith(false, false));
}

// Folders that forbid a new file beside a file that may be written: the
// file is written in place, as DOS would write it. Run as another user, so
// the folder's permissions bind also when the tests run as root.
TEST_F(LargeRunTest, FoldersThatForbidANewFileGetItWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to run as two other users";
  constexpr int Runner = 65534;
  constexpr int Owner = 65533;
  WriteFiles(4 << 10);
  chmod(root_.c_str(), 0755);
  struct Case {
    const char* what;
    mode_t folderMode;
    int fileOwner;
  };
  const Case cases[] = {
      {"a folder without write permission", 0755, Runner},
      {"a sticky folder, someone else's file", 01777, Owner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDataFile();
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    for (const std::string& path : {C("WORK/KELMAR.DAT"), C("CONFIG.SYS"), C("AUTOEXEC.BAT")}) {
      ASSERT_EQ(
          chown(path.c_str(), static_cast<uid_t>(c.fileOwner), static_cast<gid_t>(c.fileOwner)), 0);
      chmod(path.c_str(), 0666);
    }
    chmod(C("").c_str(), c.folderMode);
    chmod(C("WORK").c_str(), c.folderMode);
    RunOptions options = options_;
    options.user = Runner;
    const RunResult run = RunProgram({"B+", "C+"}, options);
    chmod(C("").c_str(), 0755);
    chmod(C("WORK").c_str(), 0755);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
    if (c.fileOwner == Runner) {
      // The host lets only a file's owner give it a time of its choosing.
      EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
      EXPECT_EQ(ModificationTime(C("CONFIG.SYS")), TemplateTime);
    }
    EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), GeneratedFrom(autoexec_, true, true));
    struct stat info;
    ASSERT_EQ(stat(C("CONFIG.SYS").c_str(), &info), 0);
    EXPECT_EQ(static_cast<int>(info.st_uid), c.fileOwner);  // the same file, not a new one
    EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
  }
}

// A data file that is a link to a file with a long name: the temporary
// name stays within the host's limit.
TEST_F(LargeRunTest, ALinkToALongNameIsReplacedWhereItPoints) {
  WriteFiles(4 << 10);
  const std::string longName = std::string(240, 'k') + ".dat";
  fs::rename(C("WORK/KELMAR.DAT"), C("WORK/" + longName));
  fs::create_symlink(longName, C("WORK/KELMAR.DAT"));
  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::is_symlink(C("WORK/KELMAR.DAT")));
  EXPECT_EQ(ReadFile(C("WORK/" + longName)), DataFileWith(true, false));
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

}  // namespace
}  // namespace quentaro::e2e
