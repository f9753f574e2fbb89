// Runs of the real program on images whose file system is damaged (FAT
// entries edited: a used cluster marked free, a loop, clusters in two
// chains, chains shorter or longer than their files), on FAT12, FAT16 in a
// partition and FAT32 in a second partition. mtools trusts the FAT it
// finds, so a run that wrote would put its files into clusters that other
// files hold; the run writes nothing instead, ends with status 1 and names
// the image and fsck.fat, and fsck.fat -n finds after the run exactly what
// it found before.
#include <gtest/gtest.h>

#include <filesystem>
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

class ImageDamageTest : public DriveTest {
 protected:
  ImageDamageTest() : DriveTest("quentaro-damage") {}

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

TEST_F(ImageDamageTest, NothingIsWrittenIntoADamagedFileSystem) {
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
TEST_F(ImageDamageTest, ARunThatChangesNothingIsNotHeldUp) {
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

}  // namespace
}  // namespace quentaro::e2e
