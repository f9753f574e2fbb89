// The probe of image drives on images that dosfstools, sfdisk and qemu-img
// made, and the images the other tests use: what the maker puts in is
// there, attributes included, and fsck.fat finds nothing amiss.
#include "support/disk_images.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/files/image/image_probe.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::DiskImage;
using testing_support::DiskImageFile;
using testing_support::DiskLayout;

// Each test gets its own fixture object and so a folder of its own. Everything a test makes goes
// under it, and TearDown removes it, so no image outlives its test.
class DiskImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing_support::MakeTempFolder(); }
  void TearDown() override { testing_support::RemoveHostFolder(folder_); }

  // Converts an image with qemu-img; false with its output.
  bool Convert(const std::string& from, const std::string& to,
               const std::vector<std::string>& options, std::string& output) {
    // The command is built as separate arguments in the order qemu-img expects: options first,
    // then source, then target. Naming the source format keeps qemu-img from guessing it from the
    // contents.
    std::vector<std::string> command = {"qemu-img", "convert", "-f", "raw"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(from);
    command.push_back(to);
    const testing_support::ToolRun run = testing_support::RunTool(command);
    // The output is handed over on success too, so a caller's string is overwritten either way.
    output = run.output;
    return run.status == 0;
  }

  std::string folder_;
};

// The attribute changes apply on top of the archive bit a new file gets: no change reads back as
// "A", "+r" and "+h" as "AHR", "+s" with "-a" as "S". The 1302 bytes need a third 512-byte sector,
// partly filled.
const std::vector<DiskImageFile> SomeFiles = {
    {"CONFIG.SYS", "FILES=30\r\n", {}, 1000000000},
    {"UTIL\\DOS\\KELMAR.DAT", std::string(1302, 'K'), {"+r", "+h"}, 0},
    {"AUTOEXEC.BAT", "@ECHO OFF\r\n", {"+s", "-a"}, 0},
};

TEST_F(DiskImagesTest, EveryKindIsFoundWhereItWasMadeWithItsFiles) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  struct Kind {
    int fatBits;
    DiskLayout layout;
    int partition;
  };
  // Three FAT widths times three layouts. Partitions count from 1, and 0 means the file system
  // starts without a partition table.
  const Kind kinds[] = {
      {12, DiskLayout::Whole, 0},           {16, DiskLayout::Whole, 0},
      {32, DiskLayout::Whole, 0},           {12, DiskLayout::FirstPartition, 1},
      {16, DiskLayout::FirstPartition, 1},  {32, DiskLayout::FirstPartition, 1},
      {12, DiskLayout::SecondPartition, 2}, {16, DiskLayout::SecondPartition, 2},
      {32, DiskLayout::SecondPartition, 2},
  };
  for (const Kind& kind : kinds) {
    // Every round uses the same path, so the maker has to replace the previous round's image
    // completely.
    DiskImage image{folder_ + "/disk.img", kind.fatBits, kind.layout};
    SCOPED_TRACE(std::to_string(kind.fatBits) + " " + LayoutName(kind.layout));
    std::string errorText;
    ASSERT_TRUE(MakeDiskImage(image, SomeFiles, errorText)) << errorText;

    ImageLocation where;
    // True alone does not mean a usable image: the probe also returns true for a container it
    // refuses, so the empty error text has to be checked as well.
    ASSERT_TRUE(ProbeImageDrive(image.Mapping(), where, errorText));
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(where.imagePath, image.path);
    EXPECT_EQ(where.offset, image.offset);
    EXPECT_EQ(where.partition, kind.partition);
    EXPECT_EQ(where.fatBits, kind.fatBits);

    std::string bytes;
    for (const DiskImageFile& file : SomeFiles) {
      ASSERT_TRUE(ReadDiskImageFile(image, file.dosPath, bytes)) << file.dosPath;
      EXPECT_EQ(bytes, file.bytes) << file.dosPath;
    }
    EXPECT_EQ(DiskImageAttributes(image, "UTIL\\DOS\\KELMAR.DAT"), "AHR");
    EXPECT_EQ(DiskImageAttributes(image, "AUTOEXEC.BAT"), "S");
    EXPECT_EQ(DiskImageAttributes(image, "CONFIG.SYS"), "A");
    std::string report;
    EXPECT_TRUE(DiskImageClean(image, report)) << report;
  }
}

// Without :2 the first FAT partition is used: the small one before it.
TEST_F(DiskImagesTest, WithoutAPartitionNamedTheFirstIsUsed) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  DiskImage image{folder_ + "/disk.img", 16, DiskLayout::SecondPartition};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(image, {}, errorText)) << errorText;
  ImageLocation where;
  // The bare path is passed here, not Mapping(), so that no partition is named.
  ASSERT_TRUE(ProbeImageDrive(image.path, where, errorText));
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(where.partition, 1);
  // Sector 2048 times 512 bytes is 1048576. The FAT12 found below also tells this partition from
  // the FAT16 one the image was made for.
  EXPECT_EQ(where.offset, 2048u * 512);
  EXPECT_EQ(where.fatBits, 12);
}

// A damaged file system is what the check is there to see.
TEST_F(DiskImagesTest, TheCheckSeesADamagedFileSystem) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  DiskImage image{folder_ + "/disk.img", 12, DiskLayout::FirstPartition};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(image, SomeFiles, errorText)) << errorText;
  std::string report;
  // The image must pass first, or the failure below could not be put down to the one changed byte.
  ASSERT_TRUE(DiskImageClean(image, report)) << report;
  // The second FAT no longer matches the first.
  FILE* file = std::fopen(image.path.c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  // One 512-byte sector, then three sectors of the first FAT, then 5 bytes: 2053 bytes past the
  // start of the file system. The sum holds only for this layout; with a longer FAT the byte would
  // land in the first copy.
  std::fseek(file, static_cast<long>(image.offset + 512 + 3 * 512 + 5), SEEK_SET);
  std::fputc(0x77, file);
  // Closing flushes the byte to the image before fsck.fat reads it.
  std::fclose(file);
  EXPECT_FALSE(DiskImageClean(image, report)) << report;
}

// What qemu-img writes: a fixed VHD is used as the raw disk it holds; the
// other containers are refused, named, with the conversion.
TEST_F(DiskImagesTest, ContainersOfVirtualMachinesAsQemuImgWritesThem) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  QUENTARO_SKIP_WITHOUT(testing_support::MissingTool("qemu-img", "qemu-utils"));
  DiskImage image{folder_ + "/disk.img", 16, DiskLayout::FirstPartition};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(image, SomeFiles, errorText)) << errorText;

  std::string output;
  const std::string vhd = folder_ + "/fixed.vhd";
  // A fixed VHD keeps the raw data at the front and its footer at the end, so offsets stay the
  // same. With force_size the disk keeps its exact size instead of being rounded to a disk
  // geometry.
  ASSERT_TRUE(
      Convert(image.path, vhd, {"-O", "vpc", "-o", "subformat=fixed,force_size=on"}, output))
      << output;
  ImageLocation where;
  ASSERT_TRUE(ProbeImageDrive(vhd, where, errorText));
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(where.offset, image.offset);
  EXPECT_EQ(where.fatBits, 16);
  // Only the path changes; the copy keeps the offset at which the file is read.
  DiskImage inVhd = image;
  inVhd.path = vhd;
  ASSERT_TRUE(ReadDiskImageFile(inVhd, "CONFIG.SYS", output));
  EXPECT_EQ(output, "FILES=30\r\n");

  struct Refused {
    std::string name;
    std::vector<std::string> options;
    std::string format;
  };
  // Without a subformat, vpc writes a dynamic VHD, which is refused unlike the fixed one above.
  // For monolithicFlat the path names the small text descriptor, with the data in a second file.
  const Refused refused[] = {
      {"disk.qcow2", {"-O", "qcow2"}, "qcow2"},
      {"disk.qcow", {"-O", "qcow"}, "qcow"},
      {"dynamic.vhd", {"-O", "vpc"}, "dynamic or differencing VHD"},
      {"disk.vmdk", {"-O", "vmdk"}, "VMDK"},
      {"flat.vmdk", {"-O", "vmdk", "-o", "subformat=monolithicFlat"}, "VMDK descriptor"},
      {"disk.vdi", {"-O", "vdi"}, "VDI"},
      {"disk.vhdx", {"-O", "vhdx"}, "VHDX"},
      {"disk.qed", {"-O", "qed"}, "QED"},
      {"disk.hds", {"-O", "parallels"}, "Parallels"},
  };
  for (const Refused& r : refused) {
    const std::string path = folder_ + "/" + r.name;
    ASSERT_TRUE(Convert(image.path, path, r.options, output)) << r.name << ": " << output;
    ASSERT_TRUE(ProbeImageDrive(path, where, errorText)) << r.name;
    // A refused container leaves the FAT width at 0.
    EXPECT_EQ(where.fatBits, 0) << r.name;
    // The text searched for includes this round's path, so a message left from an earlier round
    // cannot match.
    EXPECT_NE(errorText.find(path + " is a " + r.format), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("qemu-img convert -O raw " + path), std::string::npos) << errorText;
  }
}

}  // namespace
}  // namespace quentaro::platform
