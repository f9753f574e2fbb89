// Image drives the program refuses before it reads anything: a missing
// image, a partition that is not there or not FAT, a container of a virtual
// machine, and an image that a running QEMU holds. Each run ends with status
// 1 (the shell commands with their 2) and a message naming the variable (or
// the drive) and the image; no mtools process is started and the image is
// left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/disk_images.h"

namespace quentaro::e2e {
namespace {

using testing_support::DiskImage;
using testing_support::DiskImageFile;
using testing_support::DiskLayout;

// The run's current directory lies on no folder drive: the image drive C:
// is the current drive.
class ImageRefusalTest : public DriveTest {
 protected:
  ImageRefusalTest() : DriveTest("quentaro-refusal") {}

  void SetUp() override {
    DriveTest::SetUp();
    options_.environment["QUENTARO_MTOOLS_TRACE"] = Path("mtools.trace");
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    // The program's own temporary files stay in the test's folder.
    std::filesystem::create_directories(Path("tmp"));
    options_.environment["TMPDIR"] = Path("tmp");
  }

  // A FAT16 image in partition 1 with templates and a data file.
  DiskImage MakeImage(const std::string& name) {
    DiskImage image{Path(name), 16, DiskLayout::FirstPartition};
    std::string errorText;
    EXPECT_TRUE(MakeDiskImage(image,
                              {{"CONFIG.OPT", " FILES=30\r\nA DEVICE=A.SYS\r\n", {}, 0},
                               {"AUTOEXEC.OPT", " @ECHO OFF\r\n", {}, 0}},
                              errorText))
        << errorText;
    return image;
  }

  RunResult RunOn(const std::string& mapping, const std::vector<std::string>& arguments) {
    options_.environment["QUENTARO_DRIVES"] = "C=" + mapping;
    return Run(arguments);
  }

  bool MtoolsStarted() const {
    struct stat info;
    return stat(Path("mtools.trace").c_str(), &info) == 0 && info.st_size > 0;
  }
};

// A run of the command-line mode and the shell commands, with the status
// each ends with when the drives cannot be had.
struct Command {
  std::vector<std::string> arguments;
  int status;
};
const std::vector<Command> Commands = {
    {{"A+"}, 1}, {{"--check"}, 2}, {{"--list"}, 2}, {{"--preview"}, 2}};

// The whole file and its modification time, to see that nothing changed.
std::string StateOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "missing";
  return ReadWholeFile(path) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

TEST_F(ImageRefusalTest, AnImageThatCannotBeUsedIsNamedBeforeAnythingIsRead) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  const DiskImage image = MakeImage("dos.img");
  WriteWholeFile(Path("zeros.img"), std::string(1 << 20, '\0'));
  WriteWholeFile(Path("dos.qcow2"), "QFI\xfb" + std::string(4096, '\0'));
  WriteWholeFile(Path("dos.vhd"), "conectix" + std::string(1024, '\0'));
  struct Case {
    std::string mapping;
    std::string image;  // the file the message names
    std::string words;
  };
  const Case cases[] = {
      {Path("missing.img"), Path("missing.img"), "there is no image"},
      {Path("missing.img:2"), Path("missing.img"), "there is no image"},
      {image.path + ":3", image.path, "has no partition 3"},
      {image.path + ":0", image.path, "has no partition 0"},
      {Path("zeros.img"), Path("zeros.img"), "neither a FAT file system nor an MBR"},
      {Path("dos.qcow2"), Path("dos.qcow2"), "qcow2"},
      {Path("dos.vhd"), Path("dos.vhd"), "dynamic or differencing VHD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    const std::string before = StateOf(c.image);
    for (const Command& command : Commands) {
      const RunResult run = RunOn(c.mapping, command.arguments);
      EXPECT_EQ(run.status, command.status) << command.arguments[0];
      EXPECT_NE(run.err.find("QUENTARO_DRIVES"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.image), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(MtoolsStarted());
    EXPECT_EQ(StateOf(c.image), before);
  }
  const RunResult run = RunOn(Path("dos.qcow2"), {"A+"});
  EXPECT_NE(run.err.find("qemu-img convert -O raw " + Path("dos.qcow2")), std::string::npos)
      << run.err;
}

// While a paused QEMU holds the image, runs are refused naming the drive
// and the image, and nothing of it is read or written; once the machine
// ended, the same run works.
TEST_F(ImageRefusalTest, AnImageQemuHoldsIsRefusedUntilTheMachineEnds) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  QUENTARO_SKIP_WITHOUT(testing_support::MissingQemu());
  const DiskImage image = MakeImage("dos.img");
  const std::string before = StateOf(image.path);
  testing_support::PausedMachine machine;
  std::string greeting;
  if (!testing_support::StartPausedMachine("file=" + image.path + ",format=raw", machine,
                                           greeting)) {
    testing_support::StopMachine(machine);
    FAIL() << "QEMU did not start: " << greeting;
  }
  std::vector<RunResult> held;
  for (const Command& command : Commands) held.push_back(RunOn(image.path, command.arguments));
  const bool mtoolsWhileHeld = MtoolsStarted();
  testing_support::StopMachine(machine);

  for (std::size_t i = 0; i < held.size(); ++i) {
    const RunResult& run = held[i];
    EXPECT_EQ(run.status, Commands[i].status) << run.err;
    EXPECT_NE(run.err.find("Drive C:"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(image.path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("virtual machine"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(mtoolsWhileHeld);
  EXPECT_EQ(StateOf(image.path), before);

  const RunResult after = RunOn(image.path, {"A+"});
  EXPECT_EQ(after.status, 0) << after.err;
  std::string config;
  ASSERT_TRUE(ReadDiskImageFile(image, "CONFIG.SYS", config));
  EXPECT_EQ(config, "FILES=30\r\nDEVICE=A.SYS\r\n");
  std::string report;
  EXPECT_TRUE(DiskImageClean(image, report)) << report;
}

}  // namespace
}  // namespace quentaro::e2e
