// The consistency check on images that dosfstools and mtools made, then
// damaged by editing FAT entries, with fsck.fat -n as the judge: every
// damage it finds is trouble for the check, named with the file, and an
// image it finds clean (volume label, long names, empty files, directories,
// deleted entries) is sound.
#include "platform/host/files/image/fat_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/disk_images.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::DiskImage;
using testing_support::DiskImageFile;
using testing_support::DiskLayout;
using testing_support::FatDamage;
using testing_support::FatDamages;

struct Kind {
  int fatBits;
  DiskLayout layout;
};
const Kind Kinds[] = {
    {12, DiskLayout::Whole}, {16, DiskLayout::FirstPartition}, {32, DiskLayout::SecondPartition}};

class FatCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing_support::MakeTempFolder(); }
  void TearDown() override { testing_support::RemoveHostFolder(folder_); }

  DiskImage Make(const Kind& kind, const std::vector<DiskImageFile>& files) {
    DiskImage image{folder_ + "/fat" + std::to_string(kind.fatBits) + ".img", kind.fatBits,
                    kind.layout};
    std::string errorText;
    EXPECT_TRUE(MakeDiskImage(image, files, errorText)) << errorText;
    return image;
  }

  static ImageLocation Where(const DiskImage& image) {
    ImageLocation where;
    std::string errorText;
    EXPECT_TRUE(ProbeImageDrive(image.Mapping(), where, errorText));
    EXPECT_EQ(errorText, "");
    return where;
  }

  std::string folder_;
};

TEST_F(FatCheckTest, EachDamageFsckFindsIsTroubleNamingTheFile) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  for (const Kind& kind : Kinds) {
    SCOPED_TRACE("FAT" + std::to_string(kind.fatBits));
    const DiskImage image = Make(kind, testing_support::DamageableFiles());
    const std::string pristine = testing_support::ReadBytes(image.path);
    const ImageLocation where = Where(image);
    ASSERT_EQ(FatTroubleOfImage(where), "");
    for (const FatDamage& damage : FatDamages()) {
      SCOPED_TRACE(damage.what);
      testing_support::WriteBytes(image.path, pristine);
      ASSERT_TRUE(damage.make(image));
      std::string report;
      EXPECT_FALSE(DiskImageClean(image, report)) << "fsck.fat finds nothing amiss";
      const std::string trouble = FatTroubleOfImage(where);
      EXPECT_NE(trouble.find(damage.words), std::string::npos) << trouble;
      EXPECT_EQ(trouble.find('\n'), std::string::npos) << trouble;
    }
    // The check only reads: the last damage is still all there is.
    testing_support::WriteBytes(image.path, pristine);
    ASSERT_TRUE(FatDamages().front().make(image));
    const std::string damaged = testing_support::ReadBytes(image.path);
    FatTroubleOfImage(where);
    EXPECT_TRUE(testing_support::ReadBytes(image.path) == damaged);
  }
}

TEST_F(FatCheckTest, WhatFsckFindsCleanIsSound) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  std::vector<DiskImageFile> files = testing_support::DamageableFiles();
  files.push_back({"EMPTY.TXT", "", {}, 0});
  files.push_back({"A Long Name Of A File.text", std::string(700, 'L'), {}, 0});
  files.push_back({"UTIL\\DEEP\\ER\\NOTE.TXT", std::string(513, 'N'), {"+h", "+s"}, 0});
  files.push_back({"GONE.TMP", std::string(2000, 'G'), {}, 0});
  for (int i = 0; i < 40; ++i) {  // a directory of several clusters
    files.push_back({"MANY\\F" + std::to_string(i) + ".TXT", std::string(i * 100, 'M'), {}, 0});
  }
  for (const Kind& kind : Kinds) {
    SCOPED_TRACE("FAT" + std::to_string(kind.fatBits));
    const DiskImage image = Make(kind, files);
    ASSERT_EQ(
        testing_support::RunTool({"mdel", "-i", testing_support::MtoolsImage(image), "::/GONE.TMP"})
            .status,
        0);
    std::string report;
    ASSERT_TRUE(DiskImageClean(image, report)) << report;
    EXPECT_EQ(FatTroubleOfImage(Where(image)), "");
  }
}

// The refusal names the drive, the image and the trouble, and tells how
// fsck.fat reaches the file system: the file itself, or a partition
// through a loop device at its offset.
TEST(DamagedImageLineTest, NamesTheImageAndHowToMendIt) {
  ImageLocation whole{"/vm/floppy.img", 0, 0, 12};
  EXPECT_EQ(DamagedImageLine(0, whole, "its FATs 1 and 2 differ at cluster 7"),
            "Drive A: is the image /vm/floppy.img, whose file system is damaged: its FATs 1 and "
            "2 differ at cluster 7. Nothing is written into it until it is mended: fsck.fat -r "
            "/vm/floppy.img (fsck.fat -n only looks).");
  ImageLocation partition{"/vm/disk.img", 1048576, 2, 16};
  const std::string line = DamagedImageLine(2, partition, "trouble");
  EXPECT_EQ(line.rfind("Drive C: is partition 2 of the image /vm/disk.img,", 0), 0u) << line;
  EXPECT_NE(line.find("losetup --find --show --offset 1048576 /vm/disk.img"), std::string::npos)
      << line;
}

}  // namespace
}  // namespace quentaro::platform
