// The gate before a write into an image: a damaged file system goes to the
// critical-error handler as a disk in trouble, whose Retry checks again (a
// mended image then passes and is not checked again), whose Fail gives the
// device error; a sound one is checked once.
#include "platform/host/files/image/write_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "support/data_file.h"
#include "support/disk_images.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::DiskImage;
using testing_support::DiskLayout;

// What the handler is asked, and how it answers: it mends the image (writes
// the pristine bytes back) and asks for a retry while retries last.
struct Asked {
  int times = 0;
  int code = -1;
  int retries = 0;
  std::string image, pristine;
};
Asked asked;

CriticalAction MendAndRetry(const CriticalErrorEvent& event) {
  ++asked.times;
  asked.code = event.code;
  if (asked.retries-- <= 0) return CriticalAction::Fail;
  testing_support::WriteBytes(asked.image, asked.pristine);
  return CriticalAction::Retry;
}

class WriteCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing_support::MakeTempFolder(); }
  void TearDown() override {
    CriticalErrorHandler = StandardCriticalHandler;
    testing_support::RemoveHostFolder(folder_);
  }
  std::string folder_;
};

TEST_F(WriteCheckTest, ADamagedImageIsADiskInTroubleUntilItIsMended) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  DiskImage image{folder_ + "/disk.img", 16, DiskLayout::FirstPartition};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(image, testing_support::DamageableFiles(), errorText)) << errorText;
  ImageLocation where;
  ASSERT_TRUE(ProbeImageDrive(image.Mapping(), where, errorText));
  const std::string copy = folder_ + "/KELMAR.DAT";
  testing_support::WriteBytes(copy, testing_support::DataFile().Bytes());
  asked = Asked{0, -1, 0, image.path, testing_support::ReadBytes(image.path)};
  ASSERT_TRUE(testing_support::FatDamages().front().make(image));
  CriticalErrorHandler = MendAndRetry;

  bool checked = false;
  EXPECT_EQ(ImageReadyForChange(2, where, checked, copy, {"KELMAR.DAT"}), 150 + 12);
  EXPECT_EQ(asked.times, 1);
  EXPECT_EQ(asked.code, 12);
  EXPECT_FALSE(checked);

  asked.times = 0;
  asked.retries = 1;
  EXPECT_EQ(ImageReadyForChange(2, where, checked, copy, {"KELMAR.DAT"}), 0);
  EXPECT_EQ(asked.times, 1);  // once damaged, then mended
  EXPECT_TRUE(checked);

  // Once found sound it is not read again in the run: damage made by
  // another program from now on is noticed only when the image changed
  // (the image drive then clears checked).
  ASSERT_TRUE(testing_support::FatDamages().front().make(image));
  asked.times = 0;
  EXPECT_EQ(ImageReadyForChange(2, where, checked, copy, {"KELMAR.DAT"}), 0);
  EXPECT_EQ(asked.times, 0);
}

// An image without holes needs no room of the host beyond its own.
TEST_F(WriteCheckTest, AnImageWithoutHolesNeedsNoRoom) {
  QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS();
  DiskImage image{folder_ + "/disk.img", 12, DiskLayout::Whole};
  std::string errorText;
  ASSERT_TRUE(MakeDiskImage(image, {}, errorText)) << errorText;
  ASSERT_EQ(testing_support::RunTool({"fallocate", "-l", "1440K", image.path}).status, 0);
  ImageLocation where;
  ASSERT_TRUE(ProbeImageDrive(image.Mapping(), where, errorText));
  EXPECT_EQ(HostRoomTrouble(0, where, 1ull << 40, "A:\\HUGE.BIN"), "");
}

}  // namespace
}  // namespace quentaro::platform
