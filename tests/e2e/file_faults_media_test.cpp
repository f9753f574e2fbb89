// The command-line mode of the real program on media that fail: a data
// file that cannot be read, device errors, a read-only mount and a full
// disk. Every old file stays whole and nothing unfinished is left.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/file_faults_test.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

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
