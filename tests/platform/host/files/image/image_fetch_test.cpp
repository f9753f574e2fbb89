// The fetch of an image's files into the staging folder: their dates and
// times, and the files a run said it will read fetched together.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/image_drive_fixture.h"
#include "platform/host/files/image/mtools_runs.h"
#include "support/fat_image.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::GetImageFile;
using testing_support::PutImageFile;
using testing_support::SetImageAttributes;

TEST_F(ImageDriveTest, DatesAndTimesAreExactBothWays) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  const long long put = testing_support::LocalTime(1994, 5, 31, 6, 22, 58);
  ASSERT_TRUE(PutImageFile(image_, "::/OLD.TXT", "old", put));
  Map();
  BinaryFile file;
  OpenBinaryForReading(file, "C:\\OLD.TXT");
  ASSERT_EQ(FetchIoResult(), 0);
  std::uint32_t packed = 0;
  EXPECT_TRUE(GetFileTime(file, packed));
  EXPECT_EQ(packed, PackDosDateTime(1994, 5, 31, 6, 22, 58));
  CloseBinary(file);

  // A file written with a time carries it into the image, odd minutes and
  // all, whether it is new or replaces one.
  for (const char* name : {"C:\\NEW.TXT", "C:\\OLD.TXT"}) {
    ASSERT_EQ(WriteThrough(name, "new", PackDosDateTime(2001, 12, 9, 23, 59, 44)), 0) << name;
    long long mtime = 0;
    EXPECT_EQ(GetImageFile(image_, std::string("::/") + (name + 3), &mtime), "new");
    EXPECT_EQ(mtime, testing_support::LocalTime(2001, 12, 9, 23, 59, 44)) << name;
  }
}

// A run fetches the files it said it will read, together, and nothing else
// of their directories however many files those hold: the root's in one
// mcopy; those of a directory of 1,200 files in runs side by side, one name
// each, since mcopy goes through the whole directory for every name it is
// given. The large directory's listing is read whole, attributes included.
TEST_F(ImageDriveTest, ARunFetchesTheFilesItWillReadAndNoOther) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", std::string(1302, '\0')));
  ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.OPT", "c"));
  ASSERT_TRUE(PutImageFile(image_, "::/AUTOEXEC.OPT", "a"));
  ASSERT_TRUE(PutImageFile(image_, "::/OTHER.TXT", "o"));
  MakeDirectory("MANY");
  for (int i = 1; i <= 1200; ++i) WriteHostFile("MANY/N" + std::to_string(i) + ".TXT", "n");
  WriteHostFile("MANY/Long name.txt", "l");
  for (const char* name : {"T1.OPT", "T2.OPT", "T3.OPT"})
    WriteHostFile(std::string("MANY/") + name, name);
  ASSERT_EQ(testing_support::RunTool({"mcopy", "-s", "-i", image_, Host("MANY"), "::/"}).status, 0);
  ASSERT_TRUE(SetImageAttributes(image_, "::/MANY/T3.OPT", {"+r", "+h"}));
  Map();
  const std::vector<std::string> expected = {"KELMAR.DAT",   "CONFIG.OPT",   "AUTOEXEC.OPT",
                                             "MANY\\T1.OPT", "MANY\\T2.OPT", "MANY\\T3.OPT"};
  for (const std::string& name : expected) ExpectToRead("C:\\" + name);
  ExpectToRead("C:\\NOSUCH.SYS");
  ExpectToRead("C:\\MANY\\NOSUCH.OPT");
  const std::uint32_t before = MtoolsProcessCount();
  std::uint16_t code = 0;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code).size(), 1302u);
    EXPECT_EQ(ReadThrough("C:\\CONFIG.OPT", code), "c");
    EXPECT_EQ(ReadThrough("C:\\AUTOEXEC.OPT", code), "a");
    for (const char* name : {"T1.OPT", "T2.OPT", "T3.OPT"}) {
      EXPECT_EQ(ReadThrough(std::string("C:\\MANY\\") + name, code), name);
    }
  }
  EXPECT_EQ(MtoolsProcessCount() - before, 1u + 3u);
  std::uint8_t attributes = 0;
  ASSERT_TRUE(GetFileAttributes("C:\\MANY\\T3.OPT", attributes));
  EXPECT_EQ(attributes, AttrArchive | AttrReadOnly | AttrHidden);
  ASSERT_TRUE(GetFileAttributes("C:\\MANY\\N1200.TXT", attributes));
  EXPECT_EQ(attributes, AttrArchive);
  // A file the run did not say it would read is fetched when it is opened,
  // by itself.
  EXPECT_EQ(ReadThrough("C:\\OTHER.TXT", code), "o");
  EXPECT_EQ(MtoolsProcessCount() - before, 5u);
}

}  // namespace
}  // namespace quentaro::platform
