// Device errors in the command-line mode: without a terminal the question
// of the device-error box is answered with Abort, its lines go to standard
// error, and a data file that could not be read is not written over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <filesystem>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

class DeviceErrorTest : public DriveTest {
 protected:
  DeviceErrorTest() : DriveTest("quentaro-device") {}
  void SetUp() override {
    DriveTest::SetUp();
    WriteWholeFile(Path("CONFIG.OPT"), "A DEVICE=A.SYS\r\n");
    WriteWholeFile(Path("KELMAR.DAT"), data_);
  }
  void TearDown() override {
    if (mounted_) umount2(root_.c_str(), MNT_DETACH);
    DriveTest::TearDown();
  }
  void Inject(const std::string& error) { InjectFaults("QUENTARO_TEST_DEVICE_ERROR", error); }
  // The load failed: the command-line mode ends with status 1 writing nothing.
  void ExpectUntouched(const RunResult& run) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(ReadWholeFile(Path("KELMAR.DAT")) == data_);
    EXPECT_FALSE(fs::exists(Path("CONFIG.SYS"))) << "the start-up files follow the options";
    for (const auto& entry : fs::directory_iterator(root_)) {
      EXPECT_NE(entry.path().filename().string().rfind(".KELMAR", 0), 0u) << entry.path();
    }
  }

  const std::string data_ = DataFile::EveryByte(1).Bytes();
  bool mounted_ = false;
};

TEST_F(DeviceErrorTest, AFailingDiskIsReportedAndTheDataFileKept) {
  Inject("EIO");
  const RunResult run = RunProgram({"A-"}, options_);
  EXPECT_EQ(run.err,
            "quentaro: Problem: Hardware failure\n"
            "quentaro: Device: C:\n"
            "quentaro: Disk(ette) may be damaged or unformatted\n"
            "quentaro: Retry or Abort: A\n"
            "quentaro: " +
                fs::canonical(Path("KELMAR.DAT")).string() + ": input/output error\n");
  ExpectUntouched(run);
}

// The shell commands have no box to ask: the failure is named in DOS words,
// the host's side after it, and the command ends with trouble.
TEST_F(DeviceErrorTest, AFailingDiskIsNamedByTheShellCommands) {
  Inject("EIO");
  for (const char* command : {"--list", "--where", "--check"}) {
    const RunResult run = RunProgram({command}, options_);
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_EQ(run.err, "quentaro: C: Hardware failure\nquentaro: " + Path("KELMAR.DAT") +
                           ": input/output error\n")
        << command;
  }
}

TEST_F(DeviceErrorTest, AWriteProtectedDiskIsReportedAndTheDataFileKept) {
  Inject("EROFS");
  const RunResult run = RunProgram({"A-"}, options_);
  EXPECT_EQ(run.err,
            "quentaro: Problem: Disk is write-protected\n"
            "quentaro: Device: C:\n"
            "quentaro: Remove the write protect tab to continue\n"
            "quentaro: Retry or Abort: A\n"
            "quentaro: " +
                fs::canonical(Path("KELMAR.DAT")).string() +
                ": read-only file system (the host has that file system mounted read-only)\n");
  ExpectUntouched(run);
}

TEST_F(DeviceErrorTest, ANewDataFileOnAWriteProtectedDiskIsReportedOnce) {
  fs::remove(Path("KELMAR.DAT"));
  Inject("EROFS");
  const RunResult run = RunProgram({"A+"}, options_);
  EXPECT_EQ(run.status, 1) << run.err;  // the data file was not written
  EXPECT_NE(run.err.find("quentaro: Problem: Disk is write-protected\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("I/O Error"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(Path("KELMAR.DAT")));
}

TEST_F(DeviceErrorTest, AReadOnlyMountIsAWriteProtectedDisk) {
  // A real read-only file system: a small tmpfs, remounted read-only.
  if (mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (needs the super-user)";
  }
  mounted_ = true;
  WriteWholeFile(Path("KELMAR.DAT"), data_);
  WriteWholeFile(Path("CONFIG.OPT"), "A DEVICE=A.SYS\r\n");
  ASSERT_EQ(mount("tmpfs", root_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  const RunResult run = RunProgram({"A-"}, options_);
  EXPECT_EQ(run.err.rfind("quentaro: Problem: Disk is write-protected\nquentaro: Device: C:\n", 0),
            0u)
      << run.err;
  ExpectUntouched(run);
}

}  // namespace
}  // namespace quentaro::e2e
