// The command-line mode of the real program under faults and in odd folders:
// deep folders, folders differing only in case, pipes, kills, full disks,
// failing media, runs at the same time and signals. Every check reads the
// files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A data file with option A on and everything else distinct per byte, so a
// wrong or torn file shows.
std::string DataFileImage(char fill) {
  DataFile file = DataFile::EveryByte(static_cast<std::uint8_t>(fill));
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    file.Flag(letter, 0).DescriptionLength(letter, 3);
  for (int k = 0; k < 10; ++k) file.NameLength(k, 2);
  return file.Flag('A', 1).Bytes();
}

// Drive C: is one folder; the run's current directory lies below it.
class FileFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quentaro-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();
    fs::create_directories(C(""));
    options_.environment["QUENTARO_DRIVES"] = "C=" + C("");
    options_.environment["QUENTARO_PATH"] = "";
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    InDirectory("");
  }
  void TearDown() override { RemoveFolderTree(root_); }

  std::string C(const std::string& relative) const { return root_ + "/c/" + relative; }
  void InDirectory(const std::string& relative) {
    fs::create_directories(C(relative));
    options_.workingDirectory = C(relative);
  }
  RunResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, options_);
  }

  // The hidden names of unfinished copies in a host folder.
  static std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) names.push_back(name);
    }
    return names;
  }

  std::string root_;
  RunOptions options_;
};

// A CONFIG.OPT whose read never returns: a run blocks reading it, with the
// new CONFIG.SYS unfinished.
class BlockedRunTest : public FileFaultsTest {
 protected:
  void SetUp() override {
    FileFaultsTest::SetUp();
    InDirectory("WORK");
    options_.environment["QUENTARO_PATH"] = "C:\\WORK";
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    WriteFile(C("WORK/AUTOEXEC.OPT"), " @ECHO OFF\r\n");
    WriteFile(C("WORK/CONFIG.OPT"), " FILES=20\r\n");
    AddFaultInjection(options_, "QUENTARO_TEST_STALL_READ", "CONFIG.OPT");
  }

  // Starts `B+` and waits until it blocks with its unfinished copy made.
  pid_t StartBlockedRun() {
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = StartProgram({"B+"}, options_, null, null, null);
    close(null);
    const long long deadline = SteadyMilliseconds() + 20000;
    while (Temporaries(C("")).empty() && SteadyMilliseconds() < deadline) usleep(1000);
    EXPECT_EQ(Temporaries(C("")).size(), 1u);
    return child;
  }

  // The run ended having saved the data file and nothing else: every other
  // file is as it was, and no unfinished copy is left.
  void ExpectSavedAndNothingElse() {
    std::string saved = DataFileImage('\x44');
    saved[32] = 1;
    EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), saved);
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
    EXPECT_FALSE(PathExists(C("AUTOEXEC.BAT")));
    EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
  }
};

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

TEST_F(FileFaultsTest, APipeAsAStartUpFileIsWrittenInPlaceWithoutHanging) {
  InDirectory("WORK");
  options_.environment["QUENTARO_PATH"] = "C:\\WORK";
  options_.timeLimitSeconds = 20;
  WriteFile(C("WORK/CONFIG.OPT"), "A DEVICE=A.SYS\r\n");
  WriteFile(C("WORK/AUTOEXEC.OPT"), " @ECHO OFF\r\n");
  ASSERT_EQ(mkfifo(C("CONFIG.SYS").c_str(), 0644), 0);

  // With a reader: the bytes go down the pipe, and nothing waits to stamp it.
  const int reader = open(C("CONFIG.SYS").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  char buffer[256];
  const ssize_t n = read(reader, buffer, sizeof buffer);
  close(reader);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "DEVICE=A.SYS\r\n");
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "@ECHO OFF\r\n");
  EXPECT_TRUE(fs::is_fifo(C("CONFIG.SYS")));

  // Without one: that file is left alone, the other is still made, and the
  // status says that a file was not written.
  fs::remove(C("AUTOEXEC.BAT"));
  run = Run({"A-"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(fs::is_fifo(C("CONFIG.SYS")));
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "@ECHO OFF\r\n");
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
}

// Ctrl+C in the shell ends the command-line mode as SIGTERM does; so does
// every signal whose default ends the process. Core-dumping ones are left
// out (they would leave a core file).
TEST_F(BlockedRunTest, SignalsThatEndTheRunLeaveNoUnfinishedCopy) {
  const int signals[] = {SIGHUP,  SIGINT,    SIGTERM,   SIGUSR1,      SIGUSR2,
                         SIGALRM, SIGPIPE,   SIGVTALRM, SIGPROF,      SIGIO,
                         SIGPWR,  SIGSTKFLT, SIGRTMIN,  SIGRTMIN + 5, SIGRTMAX};
  for (const int number : signals) {
    SCOPED_TRACE(strsignal(number));
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    const pid_t child = StartBlockedRun();
    kill(child, number);
    EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + number);
    ExpectSavedAndNothingElse();
  }
}

// What `timeout` and process-group kills do: a second signal while the
// first is being handled.
TEST_F(BlockedRunTest, ASecondSignalDuringTheCleanUpLeavesNothingEither) {
  for (int round = 0; round < 5; ++round) {
    WriteFile(C("WORK/KELMAR.DAT"), DataFileImage('\x44'));
    const pid_t child = StartBlockedRun();
    // Signals keep coming until the run has ended, so some land while the
    // first one is being handled.
    int status = 0;
    const long long deadline = SteadyMilliseconds() + 20000;
    while (waitpid(child, &status, WNOHANG) == 0 && SteadyMilliseconds() < deadline) {
      kill(child, round % 2 == 0 ? SIGTERM : SIGINT);
    }
    status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
    ExpectSavedAndNothingElse();
  }
}

// A run killed outright leaves its copy; the next replacement of that file
// removes it, and only names of exactly that form that nobody holds.
TEST_F(BlockedRunTest, TheNextRunRemovesWhatAKilledRunLeft) {
  const pid_t child = StartBlockedRun();
  kill(child, SIGKILL);
  EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + SIGKILL);
  const std::vector<std::string> left = Temporaries(C(""));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".CONFIG.SYS.")) << left[0];

  WriteFile(C(".CONFIG.SYS.abc"), "not of the form");
  WriteFile(C(".CONFIG.SYS.ABCDEFG"), "not of the form");
  WriteFile(C(".AUTOEXEC.BAT.Held01"), "another run's, still being written");
  const int held = open(C(".AUTOEXEC.BAT.Held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  options_.environment.erase("QUENTARO_TEST_STALL_READ");
  WriteFile(C("WORK/CONFIG.OPT"), " FILES=30\r\n");

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "FILES=30\r\n");
  std::vector<std::string> expected = {".AUTOEXEC.BAT.Held01", ".CONFIG.SYS.ABCDEFG",
                                       ".CONFIG.SYS.abc"};
  std::vector<std::string> remaining = Temporaries(C(""));
  std::sort(remaining.begin(), remaining.end());
  EXPECT_EQ(remaining, expected);
  close(held);
}

// What can stand where a template or the data file belongs without being a
// regular file. Made at path; descriptors the test must hold go to held.
enum class OddEntry { SilentPipe, PipeWithoutWriter, Socket, NullDevice, ZeroDevice, Folder };

void MakeOddEntry(OddEntry kind, const std::string& path, std::vector<int>& held) {
  fs::remove(path);
  switch (kind) {
    case OddEntry::SilentPipe:
    case OddEntry::PipeWithoutWriter:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      // A writer that never writes: a read waits for it for good.
      if (kind == OddEntry::SilentPipe) held.push_back(open(path.c_str(), O_RDWR | O_CLOEXEC));
      break;
    case OddEntry::Socket: {
      const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      chmod(path.c_str(), 0666);
      held.push_back(sock);
      break;
    }
    case OddEntry::NullDevice:
      fs::create_symlink("/dev/null", path);
      break;
    case OddEntry::ZeroDevice:
      fs::create_symlink("/dev/zero", path);
      break;
    case OddEntry::Folder:
      fs::create_directories(path);
      break;
  }
}

struct OddEntryCase {
  const char* what;
  OddEntry kind;
};

const OddEntryCase OddEntryCases[] = {
    {"a pipe whose writer stays silent", OddEntry::SilentPipe},
    {"a pipe nobody writes", OddEntry::PipeWithoutWriter},
    {"a socket", OddEntry::Socket},
    {"/dev/null as a link", OddEntry::NullDevice},
    {"/dev/zero as a link", OddEntry::ZeroDevice},
    {"a folder", OddEntry::Folder},
};

// The data file is none of these: the load fails and says so, and nothing
// at all is written; the run never waits on it.
TEST_F(FileFaultsTest, ADataFileThatIsNoFileFailsTheLoadAndWritesNothing) {
  options_.environment["QUENTARO_PATH"] = "C:\\";
  options_.timeLimitSeconds = 20;
  for (const OddEntryCase& c : OddEntryCases) {
    SCOPED_TRACE(c.what);
    InDirectory(std::string("WORK") + std::to_string(static_cast<int>(c.kind)));
    const std::string folder = options_.workingDirectory;
    WriteFile(C("CONFIG.OPT"), " FILES=30\r\n");
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    std::vector<int> held;
    MakeOddEntry(c.kind, folder + "/KELMAR.DAT", held);
    const RunResult run = Run({"A+"});
    for (const int fd : held) close(fd);
    EXPECT_EQ(run.status, 1) << run.err;
    // Reported by the I/O check, or (a socket's open) as a device error.
    const bool reported = run.err.find("quentaro: File: KELMAR.DAT\n") != std::string::npos ||
                          run.err.find("quentaro: Problem: ") != std::string::npos;
    EXPECT_TRUE(reported) << run.err;
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"KELMAR.DAT"});
  }
}

// A template that is none of these leaves its start-up file as it was and
// is named on standard error; the other start-up file is still written, and
// the run ends with status 1.
TEST_F(FileFaultsTest, ATemplateThatIsNoFileLeavesItsStartUpFileAndIsReported) {
  InDirectory("WORK");
  options_.environment["QUENTARO_PATH"] = "C:\\WORK";
  options_.timeLimitSeconds = 20;
  WriteFile(C("WORK/AUTOEXEC.OPT"), " @ECHO OFF\r\n");
  for (const OddEntryCase& c : OddEntryCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(C("WORK/CONFIG.OPT"));
    fs::remove(C("AUTOEXEC.BAT"));
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    std::vector<int> held;
    MakeOddEntry(c.kind, C("WORK/CONFIG.OPT"), held);
    const RunResult run = Run({"A+"});
    for (const int fd : held) close(fd);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("quentaro: C:\\CONFIG.SYS was left as it was: its template "
                           "C:\\WORK\\CONFIG.OPT cannot be read ("),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
    EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "@ECHO OFF\r\n");
    EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
  }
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

// A template of about `bytes` bytes whose lines depend on B and C, and the
// start-up file it gives with B and C on (b, c).
std::string LargeTemplate(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += " REM line " + n + "\r\nB DEVICE=B" + n + ".SYS\r\nc DEVICE=NOTC" + n +
            ".SYS\r\nB&C DEVICE=BC" + n + ".SYS\r\n";
  }
  return text;
}

std::string GeneratedFrom(const std::string& templateText, bool b, bool c) {
  std::string out;
  std::size_t start = 0;
  while (start < templateText.size()) {
    const std::size_t end = templateText.find("\r\n", start);
    const std::string line = templateText.substr(start, end - start);
    start = end + 2;
    const std::size_t blank = line.find(' ');
    const std::string condition = line.substr(0, blank);
    const bool keep = condition.empty()  ? true
                      : condition == "B" ? b
                      : condition == "c" ? !c
                                         : b && c;
    if (keep) out += line.substr(blank + 1) + "\r\n";
  }
  return out;
}

// The data file image with options B and C as given.
std::string DataFileWith(bool b, bool c) {
  std::string image = DataFileImage('\x55');
  image[32] = b ? 1 : 0;
  image[64] = c ? 1 : 0;
  return image;
}

long long ModificationTime(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtime) : -1;
}

void SetModificationTime(const std::string& path, long long seconds) {
  const struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  utime(path.c_str(), &times);
}

// Runs on real files with large templates.
class LargeRunTest : public FileFaultsTest {
 protected:
  static constexpr long long DataTime = 946728000;      // 2000-01-01 12:00 UTC, even seconds
  static constexpr long long TemplateTime = 981028800;  // 2001-02-01 12:00 UTC

  void SetUp() override {
    FileFaultsTest::SetUp();
    InDirectory("WORK");
    options_.environment["QUENTARO_PATH"] = "C:\\WORK";
  }

  void WriteFiles(std::size_t templateBytes) {
    config_ = LargeTemplate(templateBytes);
    autoexec_ = " @ECHO OFF\r\n" + LargeTemplate(templateBytes / 2);
    WriteFile(C("WORK/CONFIG.OPT"), config_);
    WriteFile(C("WORK/AUTOEXEC.OPT"), autoexec_);
    SetModificationTime(C("WORK/CONFIG.OPT"), TemplateTime);
    SetModificationTime(C("WORK/AUTOEXEC.OPT"), TemplateTime);
    ResetDataFile();
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    WriteFile(C("AUTOEXEC.BAT"), "OLD AUTOEXEC\r\n");
  }

  void ResetDataFile() {
    WriteFile(C("WORK/KELMAR.DAT"), DataFileWith(false, false));
    SetModificationTime(C("WORK/KELMAR.DAT"), DataTime);
  }

  // A start-up file is the old one, or whole for one of the option states
  // and carrying its template's time.
  void ExpectOldOrWhole(const std::string& path, const std::string& old,
                        const std::string& templateText) {
    const std::string bytes = ReadFile(path);
    if (bytes == old) return;
    bool whole = false;
    for (const bool b : {false, true}) {
      for (const bool c : {false, true})
        whole = whole || bytes == GeneratedFrom(templateText, b, c);
    }
    EXPECT_TRUE(whole) << path << " is torn: " << bytes.size() << " bytes";
    EXPECT_EQ(ModificationTime(path), TemplateTime) << path;
  }

  void ExpectDataFileWhole() {
    const std::string bytes = ReadFile(C("WORK/KELMAR.DAT"));
    bool whole = false;
    for (const bool b : {false, true}) {
      for (const bool c : {false, true}) whole = whole || bytes == DataFileWith(b, c);
    }
    EXPECT_TRUE(whole) << "the data file is torn: " << bytes.size() << " bytes";
    EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
  }

  // Pairs of runs started together, B+ in folders[0] and C+ in folders[1]
  // (below C:), each on the data file it finds there: after each pair the
  // data file in WORK holds both changes, and both start-up files come from
  // it. A run that waited said so once, naming its own data file. Returns
  // how many runs waited.
  int RunPairsTogether(int pairs, const std::array<std::string, 2>& folders) {
    int waited = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      SCOPED_TRACE(pair);
      ResetDataFile();
      pid_t children[2];
      std::string errFiles[2];
      const char* arguments[2] = {"B+", "C+"};
      for (int i = 0; i < 2; ++i) {
        errFiles[i] = root_ + "/err" + std::to_string(i);
        RunOptions options = options_;
        options.workingDirectory = C(folders[i]);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int err = open(errFiles[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        children[i] = StartProgram({arguments[i]}, options, null, null, err);
        close(null);
        close(err);
      }
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(WaitForProgram(children[i], SteadyMilliseconds() + 60000), 0);
        const std::string err = ReadFile(errFiles[i]);
        if (!err.empty()) {
          ++waited;
          EXPECT_EQ(err, "quentaro: waiting for another run on C:\\" + folders[i] +
                             "\\KELMAR.DAT to finish\n");
        }
      }
      EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
      EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
      EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), GeneratedFrom(autoexec_, true, true));
    }
    return waited;
  }

  // A run of B+ in ONE held up in its generation (after its save), then one
  // of C+ in TWO: the second must say once that it waits, and it ends well
  // after the first is ended with SIGTERM.
  void TakeTurnsInOneAndTwo() {
    RunOptions first = options_;
    first.workingDirectory = C("ONE");
    AddFaultInjection(first, "QUENTARO_TEST_STALL_READ", "CONFIG.OPT");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t holder = StartProgram({"B+"}, first, null, null, null);
    long long deadline = SteadyMilliseconds() + 20000;
    while (Temporaries(C("")).empty() && SteadyMilliseconds() < deadline) usleep(1000);
    ASSERT_EQ(Temporaries(C("")).size(), 1u) << "the first run is not in its generation";

    RunOptions second = options_;
    second.workingDirectory = C("TWO");
    const std::string errFile = root_ + "/err";
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t waiter = StartProgram({"C+"}, second, null, null, err);
    close(null);
    close(err);
    const std::string notice =
        "quentaro: waiting for another run on C:\\TWO\\KELMAR.DAT to finish\n";
    int status = 0;
    deadline = SteadyMilliseconds() + 20000;
    while (ReadFile(errFile) != notice && waitpid(waiter, &status, WNOHANG) == 0 &&
           SteadyMilliseconds() < deadline) {
      usleep(1000);
    }
    EXPECT_EQ(ReadFile(errFile), notice);
    kill(holder, SIGTERM);
    EXPECT_EQ(WaitForProgram(holder, SteadyMilliseconds() + 20000), 128 + SIGTERM);
    if (ReadFile(errFile) == notice) {
      EXPECT_EQ(WaitForProgram(waiter, SteadyMilliseconds() + 20000), 0);
    }
  }

  void TearDown() override {
    if (mounted_) umount2(C("").c_str(), MNT_DETACH);
    FileFaultsTest::TearDown();
  }

  std::string config_, autoexec_;
  bool mounted_ = false;
};

// SIGKILL at moments spread over whole runs: every file is whole, old or
// new, after each; the run after the last kill clears what the kills left.
TEST_F(LargeRunTest, KillsAtAnyMomentLeaveEveryFileWhole) {
  WriteFiles(384 << 10);
  const long long start = SteadyMilliseconds();
  ASSERT_EQ(Run({"B+"}).status, 0);
  const long long runMilliseconds = std::max(1LL, SteadyMilliseconds() - start);
  ExpectDataFileWhole();
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, false));

  std::mt19937 random(20261223);
  std::uniform_int_distribution<long long> moment(0, runMilliseconds * 1200);  // microseconds
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    const std::string oldConfig = ReadFile(C("CONFIG.SYS"));
    const std::string oldAutoexec = ReadFile(C("AUTOEXEC.BAT"));
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = StartProgram({round % 2 == 0 ? "B-" : "B+", round % 3 == 0 ? "C+" : "C-"},
                                     options_, null, null, null);
    close(null);
    usleep(static_cast<useconds_t>(moment(random)));
    kill(child, SIGKILL);
    WaitForProgram(child, SteadyMilliseconds() + 60000);
    ExpectDataFileWhole();
    ExpectOldOrWhole(C("CONFIG.SYS"), oldConfig, config_);
    ExpectOldOrWhole(C("AUTOEXEC.BAT"), oldAutoexec, autoexec_);
  }
  ASSERT_EQ(Run({"B+", "C+"}).status, 0);
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), GeneratedFrom(autoexec_, true, true));
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

// Two runs started together on one data file: neither change is lost, and
// both start-up files come from the data file as it ends.
TEST_F(LargeRunTest, RunsAtTheSameTimeLoseNoUpdate) {
  WriteFiles(96 << 10);
  RecordProperty("runs that waited", RunPairsTogether(30, {"WORK", "WORK"}));
}

// The same through symbolic links in two folders to the one data file: the
// runs take the one lock of the file they reach, not of the folders that
// hold their links, and lose no update either.
TEST_F(LargeRunTest, RunsThroughLinksInTwoFoldersLoseNoUpdate) {
  WriteFiles(96 << 10);
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_symlink("../WORK/KELMAR.DAT", C(std::string(folder) + "/KELMAR.DAT"));
  }
  RecordProperty("runs that waited", RunPairsTogether(100, {"ONE", "TWO"}));
  EXPECT_TRUE(fs::is_symlink(C("ONE/KELMAR.DAT")));
  EXPECT_TRUE(fs::is_symlink(C("TWO/KELMAR.DAT")));
}

// Hard links in two folders are one file too: a run through one of them
// that is held up in its generation makes a run through the other wait
// until it has ended.
TEST_F(LargeRunTest, RunsThroughHardLinksInTwoFoldersTakeTurns) {
  WriteFiles(4 << 10);
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_hard_link(C("WORK/KELMAR.DAT"), C(std::string(folder) + "/KELMAR.DAT"));
  }
  TakeTurnsInOneAndTwo();
  // The first run's save gave its name a new file; the second saved through
  // its own name, which still held the old one.
  EXPECT_EQ(ReadFile(C("ONE/KELMAR.DAT")), DataFileWith(true, false));
  EXPECT_EQ(ReadFile(C("TWO/KELMAR.DAT")), DataFileWith(false, true));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, false, true));
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
}

// Links in two folders to a data file not made yet: the first run makes it
// through its link, and a run through the other link waits for the first
// (held up in its generation) rather than make a data file of its own, then
// takes its changes up.
TEST_F(LargeRunTest, RunsThroughLinksToADataFileNotMadeYetTakeTurns) {
  WriteFiles(4 << 10);
  fs::remove(C("WORK/KELMAR.DAT"));
  for (const char* folder : {"ONE", "TWO"}) {
    fs::create_directories(C(folder));
    fs::create_symlink("../WORK/KELMAR.DAT", C(std::string(folder) + "/KELMAR.DAT"));
  }
  TakeTurnsInOneAndTwo();
  const std::string data = ReadFile(C("WORK/KELMAR.DAT"));
  ASSERT_EQ(data.size(), 1302u);
  EXPECT_EQ(data[1 * 32], 1) << "B, from the first run";
  EXPECT_EQ(data[2 * 32], 1) << "C, from the second";
  EXPECT_TRUE(fs::is_symlink(C("ONE/KELMAR.DAT")));
  EXPECT_TRUE(fs::is_symlink(C("TWO/KELMAR.DAT")));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
}

// A run that finds another at work on its data file says so once and
// waits; Ctrl+C ends the wait, and nothing is written.
TEST_F(LargeRunTest, AWaitingRunSaysSoAndCtrlCEndsIt) {
  WriteFiles(4 << 10);
  const int folder = open(C("WORK").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);  // as another run would hold it
  const std::string errFile = root_ + "/err";
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t child = StartProgram({"B+"}, options_, null, null, err);
  close(null);
  close(err);
  const std::string notice =
      "quentaro: waiting for another run on C:\\WORK\\KELMAR.DAT to finish\n";
  const long long deadline = SteadyMilliseconds() + 20000;
  while (ReadFile(errFile) != notice && SteadyMilliseconds() < deadline) usleep(1000);
  EXPECT_EQ(ReadFile(errFile), notice);
  usleep(20000);  // still waiting, and not saying it again
  EXPECT_EQ(ReadFile(errFile), notice);
  kill(child, SIGINT);
  EXPECT_EQ(WaitForProgram(child, SteadyMilliseconds() + 20000), 128 + SIGINT);
  close(folder);
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(false, false));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

// The lock ends with the generation: a run that then waits to restart the
// machine (two seconds with /R+) holds up no other run.
TEST_F(LargeRunTest, ARunWaitingToRestartHoldsUpNoOther) {
  WriteFiles(4 << 10);
  const std::string marker = root_ + "/restarted";
  RunOptions restarting = options_;
  restarting.environment["QUENTARO_RESTART"] = "touch " + marker;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t first = StartProgram({"B+", "/R+"}, restarting, null, null, null);
  close(null);
  const std::string generated = GeneratedFrom(autoexec_, true, false);
  const long long deadline = SteadyMilliseconds() + 20000;
  while (ReadFile(C("AUTOEXEC.BAT")) != generated && SteadyMilliseconds() < deadline) {
    usleep(1000);
  }
  ASSERT_EQ(ReadFile(C("AUTOEXEC.BAT")), generated);

  const RunResult second = Run({"C+"});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "") << "the second run waited for the first one's restart";
  EXPECT_EQ(WaitForProgram(first, SteadyMilliseconds() + 20000), 0);
  EXPECT_TRUE(PathExists(marker));
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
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

// A data file that exists but cannot be read whole: the command-line mode
// reports it, writes nothing and ends with status 1.
TEST_F(LargeRunTest, AFailedLoadWritesNothing) {
  WriteFiles(4 << 10);
  struct Case {
    const char* what;
    mode_t mode;
    bool otherUser;       // the mode only bites for a user other than root
    const char* readEio;  // the injected device error
  };
  const Case cases[] = {
      {"read-only", 0444, false, nullptr},
      {"no read permission", 0200, true, nullptr},
      {"an I/O error halfway", 0644, false, "EIO-HALFWAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDataFile();
    chmod(C("WORK/KELMAR.DAT").c_str(), c.mode);
    RunOptions options = options_;
    if (c.otherUser && geteuid() == 0) {
      options.user = 65534;
      chmod(root_.c_str(), 0755);
      chown(C("WORK/KELMAR.DAT").c_str(), 65534, 65534);
    }
    if (c.readEio != nullptr) {
      AddFaultInjection(options, "QUENTARO_TEST_DEVICE_ERROR", c.readEio);
    }
    const RunResult run = RunProgram({"B+"}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    if (c.readEio == nullptr) {
      EXPECT_NE(run.err.find("quentaro: I/O Error: File access denied\n"), std::string::npos)
          << run.err;
    }
    chmod(C("WORK/KELMAR.DAT").c_str(), 0644);
    EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(false, false));
    EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
    EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
    EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "OLD AUTOEXEC\r\n");
    EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
  }
}

// A template or a data file that is a pipe, a socket, a device or a folder
// is refused at once: never read as empty, never waited on. The start-up
// file of such a template stays byte for byte as it was; such a data file
// fails the load, and then nothing is written at all.
TEST_F(LargeRunTest, APipeSocketDeviceOrFolderIsNoTemplateAndNoDataFile) {
  constexpr long long OldTime = 915192000;  // 1999-01-01 12:00 UTC
  for (const char* role : {"CONFIG.OPT", "KELMAR.DAT"}) {
    for (const OddEntryCase& k : OddEntryCases) {
      SCOPED_TRACE(std::string(k.what) + " as " + role);
      WriteFiles(4 << 10);
      SetModificationTime(C("CONFIG.SYS"), OldTime);
      SetModificationTime(C("AUTOEXEC.BAT"), OldTime);
      const std::string entry = C("WORK/") + role;
      std::vector<int> held;
      MakeOddEntry(k.kind, entry, held);
      struct stat before = {};
      lstat(entry.c_str(), &before);
      RunOptions options = options_;
      options.timeLimitSeconds = 20;
      const RunResult run = RunProgram({"B+"}, options);
      for (const int fd : held) close(fd);

      EXPECT_NE(run.status, -1) << "the run waited";
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
      EXPECT_EQ(ModificationTime(C("CONFIG.SYS")), OldTime);
      if (std::string(role) == "KELMAR.DAT") {
        EXPECT_NE(run.err.find("quentaro: I/O Error: File access denied\n"), std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "OLD AUTOEXEC\r\n");
        EXPECT_EQ(ModificationTime(C("AUTOEXEC.BAT")), OldTime);
      }
      struct stat after = {};
      lstat(entry.c_str(), &after);
      EXPECT_EQ(after.st_mode, before.st_mode) << "the entry was replaced";
      EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
      EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
      fs::remove(entry);
    }
  }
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

// A medium that fails while the files are saved and generated: every old
// file stays whole, and nothing unfinished is left.
TEST_F(LargeRunTest, FailingMediaKeepEveryOldFile) {
  WriteFiles(64 << 10);
  struct Case {
    const char* what;
    const char* variable;
    const char* value;
    bool dataFileKept;
    bool startUpFilesKept;
  };
  const Case cases[] = {
      {"EIO writing the data file", "QUENTARO_TEST_DEVICE_ERROR", "EIO-WRITE", true, false},
      {"a read-only mount", "QUENTARO_TEST_READ_ONLY", "1", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDataFile();
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    WriteFile(C("AUTOEXEC.BAT"), "OLD AUTOEXEC\r\n");
    RunOptions options = options_;
    AddFaultInjection(options, c.variable, c.value);
    options.timeLimitSeconds = 60;
    const RunResult run = RunProgram({"B+"}, options);
    EXPECT_NE(run.status, -1) << "the run hung";
    EXPECT_EQ(run.status, 1) << "a file that was to be written was not";
    EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(false, false));
    EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
    if (c.startUpFilesKept) {
      EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
      EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "OLD AUTOEXEC\r\n");
    } else {
      ExpectOldOrWhole(C("CONFIG.SYS"), "OLD CONFIG\r\n", config_);
      ExpectOldOrWhole(C("AUTOEXEC.BAT"), "OLD AUTOEXEC\r\n", autoexec_);
    }
    EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
  }
}

// A real full disk: a small tmpfs with the files on it, filled up.
TEST_F(LargeRunTest, AFullDiskKeepsEveryOldFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to mount a small tmpfs";
  if (mount("quentaro-test", C("").c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  }
  mounted_ = true;
  fs::create_directories(C("WORK"));
  WriteFiles(24 << 10);
  // What is left is too little for a new copy of the data file.
  {
    std::ofstream filler(C("FILLER"), std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("quentaro: I/O Error: Disk is full\n"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(false, false));
  EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "OLD CONFIG\r\n");
  EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), "OLD AUTOEXEC\r\n");
  EXPECT_EQ(Temporaries(C("")), std::vector<std::string>{});
  EXPECT_EQ(Temporaries(C("WORK")), std::vector<std::string>{});
}

}  // namespace
}  // namespace quentaro::e2e
