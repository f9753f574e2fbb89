// What the real program makes sure of before it writes into an image.
//
// Images whose file system is damaged (FAT entries edited: a used cluster
// marked free, a loop, clusters in two chains, chains shorter or longer
// than their files), on FAT12, FAT16 in a partition and FAT32 in a second
// partition: mtools trusts the FAT it finds, so a run that wrote would put
// its files into clusters that other files hold. The run writes nothing
// instead, ends with status 1 and names the image and fsck.fat, and
// fsck.fat -n finds after the run exactly what it found before.
//
// A sparse image on a host file system that is full: writes into its
// holes would fail halfway, with a FAT sector changed and the next not.
// The run refuses before it writes, names the image and the host's room,
// ends with status 1 in good time, and the file system is as clean as
// before. The host is a small tmpfs, which only root can mount.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/disk_images.h"

namespace quentaro::e2e {
namespace {

using testing_support::DiskImage;
using testing_support::DiskLayout;
using testing_support::FatDamage;

class ImageWriteCheckTest : public DriveTest {
 protected:
  ImageWriteCheckTest() : DriveTest("quentaro-write-check") {}

  void SetUp() override {
    DriveTest::SetUp();
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    std::filesystem::create_directories(Path("tmp"));
    options_.environment["TMPDIR"] = Path("tmp");
    std::filesystem::create_directories(Path("elsewhere"));
    options_.workingDirectory = Path("elsewhere");  // on no drive
  }

  DiskImage Make(int fatBits, DiskLayout layout) {
    DiskImage image{Path("disk.img"), fatBits, layout};
    std::string errorText;
    EXPECT_TRUE(MakeDiskImage(image, testing_support::DamageableFiles(), errorText)) << errorText;
    options_.environment["QUENTARO_DRIVES"] = "C=" + image.Mapping();
    return image;
  }
};

// What fsck.fat says, but for its last line, which names the copy it checked.
std::string Findings(const DiskImage& image) {
  std::string report;
  EXPECT_FALSE(DiskImageClean(image, report)) << "fsck.fat finds nothing amiss";
  return report.substr(0, report.rfind('\n', report.size() - 2));
}

struct Kind {
  int fatBits;
  DiskLayout layout;
  const char* partition;  // as the refusal names it
};
const Kind Kinds[] = {{12, DiskLayout::Whole, ""},
                      {16, DiskLayout::FirstPartition, "partition 1 of "},
                      {32, DiskLayout::SecondPartition, "partition 2 of "}};

TEST_F(ImageWriteCheckTest, NothingIsWrittenIntoADamagedFileSystem) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  for (const Kind& kind : Kinds) {
    SCOPED_TRACE("FAT" + std::to_string(kind.fatBits));
    const DiskImage image = Make(kind.fatBits, kind.layout);
    const std::string pristine = ReadWholeFile(image.path);
    for (const FatDamage& damage : testing_support::FatDamages()) {
      SCOPED_TRACE(damage.what);
      WriteWholeFile(image.path, pristine);
      ASSERT_TRUE(damage.make(image));
      const std::string damaged = ReadWholeFile(image.path);
      const std::string before = Findings(image);

      const RunResult run = Run({"A+"});
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("Drive C: is " + std::string(kind.partition) + "the image " +
                             image.path + ", whose file system is damaged: "),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(damage.words), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("fsck.fat -r"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("quentaro: Problem: "), std::string::npos) << run.err;
      EXPECT_TRUE(ReadWholeFile(image.path) == damaged) << "the image was written";
      EXPECT_EQ(Findings(image), before);
    }
  }
}

// The check is made only when a run is about to write: reading a damaged
// image is left to mtools as before, and a run that writes everything as
// the image holds it already changes nothing and is not refused.
TEST_F(ImageWriteCheckTest, ARunThatChangesNothingIsNotHeldUp) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  const DiskImage image = Make(16, DiskLayout::FirstPartition);
  RunResult run = Run({"A+"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(testing_support::FatDamages().front().make(image));
  const std::string damaged = ReadWholeFile(image.path);
  for (const char* arguments : {"A+", "--list"}) {
    run = Run({arguments});
    EXPECT_EQ(run.status, 0) << arguments << ": " << run.err;
    EXPECT_EQ(run.err, "") << arguments;
  }
  EXPECT_TRUE(ReadWholeFile(image.path) == damaged);
}

class FullHostTest : public ImageWriteCheckTest {
 protected:
  void SetUp() override {
    ImageWriteCheckTest::SetUp();
    host_ = Path("host");
    std::filesystem::create_directories(host_);
  }

  void TearDown() override {
    if (mounted_) umount2(host_.c_str(), MNT_DETACH);
    ImageWriteCheckTest::TearDown();
  }

  // Why a small tmpfs cannot be had here, or "" once it is mounted.
  std::string MountSmallHost() {
    if (geteuid() != 0) return "root, to mount a small tmpfs as a full host";
    if (mount("tmpfs", host_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      return std::string("a tmpfs of its own (mount: ") + std::strerror(errno) + ")";
    }
    mounted_ = true;
    return "";
  }

  // Fills the host until a write fails.
  void FillHost() {
    std::ofstream fill(host_ + "/fill", std::ios::binary);
    const std::string block(4096, 'F');
    for (int i = 0; i < 4096 && fill.write(block.data(), block.size()); ++i) fill.flush();
  }

  // fsck.fat -n on a copy made on the test's own disk: the check makes
  // its copy beside the image, and the host has no room for one.
  bool Clean(const DiskImage& image, std::string& report) {
    DiskImage copy = image;
    copy.path = Path("checked.img");
    if (testing_support::RunTool({"cp", "--sparse=always", image.path, copy.path}).status != 0) {
      report = "cannot copy " + image.path;
      return false;
    }
    const bool clean = DiskImageClean(copy, report);
    std::filesystem::remove(copy.path);
    return clean;
  }

  std::string host_;
  bool mounted_ = false;
};

TEST_F(FullHostTest, ASparseImageOnAFullHostIsRefusedBeforeAnythingIsWritten) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  QUENTARO_SKIP_WITHOUT(MountSmallHost());
  // A FAT32 of 40 MiB made on the test's own disk, copied onto the small
  // host with every block of zeros left a hole (its FATs among them).
  DiskImage made{Path("made.img"), 32, DiskLayout::Whole};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(made, testing_support::DamageableFiles(), errorText)) << errorText;
  DiskImage image = made;
  image.path = host_ + "/disk.img";
  ASSERT_EQ(testing_support::RunTool({"cp", "--sparse=always", made.path, image.path}).status, 0);
  FillHost();
  std::string report;
  ASSERT_TRUE(Clean(image, report)) << report;
  const std::string before = ReadWholeFile(image.path);

  options_.environment["QUENTARO_DRIVES"] = "C=" + image.path;
  options_.timeLimitSeconds = 30;
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Drive C: is the image " + image.path + ", a sparse file with "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("make room on the host first"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("a sparse file"), run.err.rfind("a sparse file")) << "told more than once";
  EXPECT_NE(run.err.find("quentaro: I/O Error: Disk is full"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadWholeFile(image.path) == before) << "the image was written";
  EXPECT_TRUE(Clean(image, report)) << report;

  // With room again the same run writes.
  std::filesystem::remove(host_ + "/fill");
  const RunResult again = Run({"A+"});
  EXPECT_EQ(again.status, 0) << again.err;
  std::string config;
  EXPECT_TRUE(ReadDiskImageFile(image, "CONFIG.SYS", config));
  EXPECT_TRUE(Clean(image, report)) << report;
}

}  // namespace
}  // namespace quentaro::e2e
