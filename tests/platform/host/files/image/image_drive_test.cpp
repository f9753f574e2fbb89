// The image drive: its run lock on the image file, the current directories of
// image drives, and images that cannot serve as a drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/image_drive_fixture.h"
#include "support/fat_image.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::PutImageFile;

TEST_F(ImageDriveTest, TheRunLockIsOnTheImageAndDropsWhatAnotherRunChanged) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "first"));
  Map();
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "first");
  // Another run writes the image meanwhile.
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "second, longer"));
  LockDataFile("C:\\KELMAR.DAT");
  const std::string image = image_;
  EXPECT_EQ(testing_support::RunInChild([&image] {
              const int handle = open(image.c_str(), O_RDONLY);
              return flock(handle, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
            }),
            1);
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "second, longer");
  ReleaseDataFileLocks();
  EXPECT_EQ(testing_support::RunInChild([&image] {
              const int handle = open(image.c_str(), O_RDONLY);
              return flock(handle, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
            }),
            0);
}

TEST_F(ImageDriveTest, TheCurrentDirectoryOfImageDrives) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/UTIL"));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/CONFIG.OPT", "u"));
  const std::string second = Host("d.img");
  ASSERT_TRUE(testing_support::MakeFatImage(second));
  std::string errorText;
  // The first image drive in letter order, not in the order of the entries.
  ASSERT_TRUE(MapDrives("E=" + second + ";C=" + image_, "outside", errorText)) << errorText;
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");

  setenv("QUENTARO_CWD", "c:\\util", 1);
  ASSERT_TRUE(MapDrives("C=" + image_, "outside", errorText)) << errorText;
  EXPECT_EQ(CurrentDosDirectory(), "C:\\UTIL");
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("CONFIG.OPT", code), "u");

  // A later entry for the letter wins, whichever kind either is.
  unsetenv("QUENTARO_CWD");
  ASSERT_TRUE(MapDrives("C=" + image_ + ";C=d;D=" + image_, "outside", errorText)) << errorText;
  EXPECT_TRUE(HasHostPath("C:\\X"));
  EXPECT_FALSE(HasHostPath("D:\\X"));
  EXPECT_EQ(CurrentDosDirectory(), "D:\\");  // the first image drive: C: is a folder now
  setenv("QUENTARO_CWD", "c:\\util", 1);

  // A folder drive that holds the host's current directory wins.
  ASSERT_TRUE(MapDrives("C=" + image_ + ";D=d", "d", errorText)) << errorText;
  EXPECT_EQ(CurrentDosDirectory(), "D:\\");

  for (const char* wrong : {"C:\\NOWHERE", "Q:\\", "UTIL"}) {
    setenv("QUENTARO_CWD", wrong, 1);
    EXPECT_FALSE(MapDrives("C=" + image_, "outside", errorText)) << wrong;
    EXPECT_NE(errorText.find("QUENTARO_CWD"), std::string::npos) << errorText;
  }
}

TEST_F(ImageDriveTest, ImagesThatCannotServeEndTheMapping) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  std::string errorText;
  // Not a FAT file system at all.
  testing_support::WriteHostFile(Host("zero.img"), std::string(4096, '\0'));
  EXPECT_FALSE(MapDrives("C=" + Host("zero.img"), "outside", errorText));
  EXPECT_NE(errorText.find("QUENTARO_DRIVES"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find(Host("zero.img")), std::string::npos) << errorText;
  // A partition that is not there.
  EXPECT_FALSE(Map(errorText, ":3"));
  EXPECT_NE(errorText.find("QUENTARO_DRIVES"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find(image_), std::string::npos) << errorText;
  // mtools missing.
  const std::string path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(Map(errorText));
  setenv("PATH", path.c_str(), 1);
  EXPECT_NE(errorText.find("QUENTARO_DRIVES"), std::string::npos) << errorText;
  EXPECT_NE(errorText.find(image_), std::string::npos) << errorText;
  EXPECT_NE(errorText.find("mtools"), std::string::npos) << errorText;
}

}  // namespace
}  // namespace quentaro::platform
