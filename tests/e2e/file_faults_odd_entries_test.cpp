// The command-line mode of the real program where a pipe, a socket, a
// device or a folder stands for a template, the data file or a start-up
// file: never read as empty, never waited on, and reported.
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/file_faults_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace quentaro::e2e
