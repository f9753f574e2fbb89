// The carry of a written file into the image: one whole file left at any
// moment, attributes kept, leftovers removed, full, refused and write-protected
// images, failures tried again, and a file written again as it was left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/image_drive_fixture.h"
#include "platform/host/files/image/mtools_runs.h"
#include "support/fat_image.h"

namespace quentaro::platform {
namespace {

using testing_support::GetImageFile;
using testing_support::ImageNames;
using testing_support::PutImageFile;
using testing_support::SetImageAttributes;

TEST_F(ImageDriveTest, ReplacementLeavesOneWholeFileAndAClean) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/UTIL"));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/KELMAR.DAT", "old contents"));
  ASSERT_TRUE(SetImageAttributes(image_, "::/UTIL/KELMAR.DAT", {"+h"}));
  // What a run killed between its copy and its move left behind.
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/~Q123456.TMP", "half"));
  Map();
  const std::string contents(5000, 'n');
  ASSERT_EQ(WriteThrough("C:\\UTIL\\kelmar.dat", contents), 0);
  EXPECT_EQ(GetImageFile(image_, "::/UTIL/KELMAR.DAT"), contents);
  EXPECT_EQ(ImageNames(image_, "::/UTIL"), std::vector<std::string>{"KELMAR.DAT"});
  std::uint8_t attributes = 0;
  ASSERT_TRUE(GetFileAttributes("C:\\UTIL\\KELMAR.DAT", attributes));
  EXPECT_EQ(attributes, AttrHidden | AttrArchive);  // the hidden file stays hidden
  // The run's own listing knows the new file: it reads back what it wrote.
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\UTIL\\KELMAR.DAT", code), contents);
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
  // A second run sees the hidden attribute in the image too.
  Map();
  ASSERT_TRUE(GetFileAttributes("C:\\UTIL\\KELMAR.DAT", attributes));
  EXPECT_EQ(attributes, AttrHidden | AttrArchive);
}

// A replaced file keeps its hidden and system attributes, each alone and
// both together, and gets the archive bit, as when DOS writes it.
TEST_F(ImageDriveTest, HiddenAndSystemStayOnAReplacedFile) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  struct Case {
    const char* name;
    std::vector<std::string> attributes;
    std::uint8_t kept;
  };
  const std::vector<Case> cases = {
      {"PLAIN.SYS", {"-a"}, 0},
      {"HIDDEN.SYS", {"+h", "-a"}, AttrHidden},
      {"SYSTEM.SYS", {"+s", "-a"}, AttrSystem},
      {"BOTH.SYS", {"+h", "+s"}, AttrHidden | AttrSystem},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(PutImageFile(image_, std::string("::/") + c.name, "old"));
    ASSERT_TRUE(SetImageAttributes(image_, std::string("::/") + c.name, c.attributes));
  }
  Map();
  for (const Case& c : cases) {
    ASSERT_EQ(WriteThrough(std::string("C:\\") + c.name, "new"), 0) << c.name;
  }
  Map();  // what the image holds, not what the run remembers
  for (const Case& c : cases) {
    std::uint8_t attributes = 0;
    ASSERT_TRUE(GetFileAttributes(std::string("C:\\") + c.name, attributes)) << c.name;
    EXPECT_EQ(attributes, AttrArchive | c.kept) << c.name;
    EXPECT_EQ(GetImageFile(image_, std::string("::/") + c.name), "new") << c.name;
  }
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
}

// A replacement removes what a killed run left under a temporary name of
// this program's ("~Q" and six digits, ".TMP") from the directory it
// writes in, and nothing else: a user's own file of a name like it stays.
TEST_F(ImageDriveTest, OnlyTheProgramsOwnTemporaryNamesAreTakenForLeftovers) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  const std::vector<std::string> users = {"~Q12345A.TMP", "~Q12345.TMP",  "~QABCDEF.TMP",
                                          "~R123456.TMP", "~Q123456.TXT", "~Q123456",
                                          "Q1234567.TMP"};
  for (const std::string& name : users) ASSERT_TRUE(PutImageFile(image_, "::/" + name, name));
  ASSERT_TRUE(PutImageFile(image_, "::/~Q654321.TMP", "half"));
  Map();
  ASSERT_EQ(WriteThrough("C:\\KELMAR.DAT", "new"), 0);
  std::vector<std::string> expected = users;
  expected.push_back("KELMAR.DAT");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = ImageNames(image_, "::/");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  for (const std::string& name : users) EXPECT_EQ(GetImageFile(image_, "::/" + name), name);
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
}

TEST_F(ImageDriveTest, AFullImageKeepsTheOldFile) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage(160));
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
  Map();
  EXPECT_EQ(WriteMoreThanTheImageHolds("C:\\KELMAR.DAT"), 101);
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "old");
  EXPECT_EQ(ImageNames(image_, "::/"), std::vector<std::string>{"KELMAR.DAT"});
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
}

// A write that the image could not take leaves the run reading the file as
// the image holds it, also when the run had read it before: the staging copy
// holding the bytes that never went in is not taken for the image's.
TEST_F(ImageDriveTest, AWriteTheImageRefusedReadsBackAsTheImageHoldsIt) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage(160));
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
  Map();
  std::uint16_t code = 0;
  ASSERT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
  ASSERT_EQ(WriteMoreThanTheImageHolds("C:\\KELMAR.DAT"), 101);
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "old");
}

std::string ImageToMend;

CriticalAction RecordAndMaybeRetry(const CriticalErrorEvent& event) {
  Events.push_back(event);
  if (RetriesLeft-- > 0) {
    chmod(ImageToMend.c_str(), 0644);
    return CriticalAction::Retry;
  }
  return CriticalAction::Fail;
}

TEST_F(ImageDriveTest, AReadOnlyImageIsAWriteProtectedDisk) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
  ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
  Map();
  CriticalErrorHandler = RecordAndMaybeRetry;
  ImageToMend = image_;
  // Reading asks nothing.
  Events.clear();
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Events.empty());

  // Abort: the write fails as the device error, and nothing is written.
  Events.clear();
  RetriesLeft = 0;
  EXPECT_EQ(WriteThrough("C:\\KELMAR.DAT", "new"), 150);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].code, 0);
  EXPECT_EQ(Events[0].drive, 2);
  EXPECT_TRUE(Events[0].isDisk);
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "old");

  // Retry after the image was made writable: the write goes through.
  Events.clear();
  RetriesLeft = 1;
  EXPECT_EQ(WriteThrough("C:\\KELMAR.DAT", "new"), 0);
  EXPECT_EQ(Events.size(), 1u);
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "new");
}

std::string ImageAway, ImageBack;

CriticalAction PutTheImageBackAndRetry(const CriticalErrorEvent& event) {
  Events.push_back(event);
  rename(ImageAway.c_str(), ImageBack.c_str());
  return CriticalAction::Retry;
}

// The image vanishes while a file is written (a medium taken out): the
// copy into it fails as a general failure, and once the handler has it
// back and asks to retry, the file is written and the run goes on with
// what it knew of the image. mtools names the image in its message: an
// image whose own name says "full" is no full disk.
TEST_F(ImageDriveTest, AFailedCopyIntoTheImageIsTriedAgainAtTheHandlersWord) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  for (const char* name : {"c.img", "full.img"}) {
    SCOPED_TRACE(name);
    image_ = Host(name);
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
    ASSERT_TRUE(PutImageFile(image_, "::/OTHER.TXT", "other"));
    Map();
    EXPECT_TRUE(FindEntry("C:\\OTHER.TXT", 0));
    ImageBack = image_;
    ImageAway = image_ + ".away";
    Events.clear();
    CriticalErrorHandler = PutTheImageBackAndRetry;
    BinaryFile file;
    CreateBinary(file, "C:\\KELMAR.DAT");
    ASSERT_EQ(FetchIoResult(), 0);
    WriteBinary(file, "new", 3);
    ASSERT_EQ(rename(image_.c_str(), ImageAway.c_str()), 0);
    CloseBinary(file);
    EXPECT_EQ(FetchIoResult(), 0);
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].code, 12);
    EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "new");
    EXPECT_TRUE(FindEntry("C:\\OTHER.TXT", 0));
    EXPECT_TRUE(FindEntry("C:\\KELMAR.DAT", 0));
    EXPECT_EQ(ImageNames(image_, "::/"), (std::vector<std::string>{"KELMAR.DAT", "OTHER.TXT"}));
  }
}

// A file written again with the bytes and the time it has in the image is
// not copied into it: the image stays byte for byte, and no mtools process
// starts. Any difference a write would make is written: other bytes,
// another time, an archive bit to set.
TEST_F(ImageDriveTest, AFileWrittenAgainAsItIsLeavesTheImageAlone) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  const long long put = testing_support::LocalTime(2003, 4, 5, 6, 7, 8);
  const std::uint32_t packed = PackDosDateTime(2003, 4, 5, 6, 7, 8);
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "same", put));
  ASSERT_TRUE(PutImageFile(image_, "::/PLAIN.TXT", "same", put));
  ASSERT_TRUE(SetImageAttributes(image_, "::/PLAIN.TXT", {"-a"}));
  Map();
  std::uint16_t code = 0;
  ASSERT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "same");
  const std::string before = testing_support::ReadBytes(image_);
  std::uint32_t started = MtoolsProcessCount();
  ASSERT_EQ(WriteThrough("C:\\KELMAR.DAT", "same", packed), 0);
  EXPECT_EQ(MtoolsProcessCount(), started);
  EXPECT_TRUE(testing_support::ReadBytes(image_) == before);

  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t stamp;
  };
  for (const Case& c : {Case{"C:\\KELMAR.DAT", "diff", packed},
                        Case{"C:\\KELMAR.DAT", "diff", PackDosDateTime(2003, 4, 5, 6, 7, 10)},
                        Case{"C:\\PLAIN.TXT", "same", packed}}) {
    ReadThrough(c.name, code);  // the copy a write compares with
    ASSERT_EQ(code, 0) << c.name;
    started = MtoolsProcessCount();
    ASSERT_EQ(WriteThrough(c.name, c.bytes, c.stamp), 0) << c.name;
    EXPECT_EQ(MtoolsProcessCount() - started, 2u) << c.name << " " << c.bytes;
    long long mtime = 0;
    EXPECT_EQ(GetImageFile(image_, std::string("::/") + (c.name + 3), &mtime), c.bytes);
  }
  std::uint8_t attributes = 0;
  Map();
  ASSERT_TRUE(GetFileAttributes("C:\\PLAIN.TXT", attributes));
  EXPECT_EQ(attributes, AttrArchive);
}

// While a file is being written again, reading it gives what the image
// holds, as on a folder drive.
TEST_F(ImageDriveTest, AFileBeingWrittenReadsAsTheImageHoldsIt) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
  Map();
  std::uint16_t code = 0;
  ASSERT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
  BinaryFile file;
  CreateBinary(file, "C:\\KELMAR.DAT");
  ASSERT_EQ(FetchIoResult(), 0);
  WriteBinary(file, "new", 3);
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
  EXPECT_EQ(code, 0);
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "new");
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "new");
}

// A gated mtools run waits before it touches any image: cancelled (as when
// the program is killed before it lets it go) it fails and leaves the image
// byte for byte; released, it works on the image it is given.
TEST_F(ImageDriveTest, AGatedRunTouchesTheImageOnlyOnceReleased) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/OLD.TXT", "x"));
  const std::string before = testing_support::ReadBytes(image_);
  MtoolsRun cancelled;
  cancelled.arguments = {"mmove", "-o", GatedDrivePath({"OLD.TXT"}), GatedDrivePath({"NEW.TXT"})};
  ASSERT_TRUE(StartGatedMtools(cancelled));
  CancelGatedMtools(cancelled);
  EXPECT_NE(cancelled.status, 0);
  EXPECT_TRUE(testing_support::ReadBytes(image_) == before);

  MtoolsRun released;
  released.arguments = cancelled.arguments;
  ASSERT_TRUE(StartGatedMtools(released));
  EXPECT_TRUE(testing_support::ReadBytes(image_) == before);
  EXPECT_TRUE(ReleaseGatedMtools(released, image_, 0)) << released.output;
  EXPECT_EQ(GetImageFile(image_, "::/NEW.TXT"), "x");
  EXPECT_EQ(GetImageFile(image_, "::/OLD.TXT"), std::nullopt);
  // A path that the drive's definition could not quote is not gated.
  for (const char* path : {"/vm/a\"b.img", "/vm/a\\b.img", "/vm/a\nb.img"}) {
    EXPECT_FALSE(GatedDriveCanName(path)) << path;
  }
  EXPECT_TRUE(GatedDriveCanName("/vm/dos 6.22 (C).img"));
}

}  // namespace
}  // namespace quentaro::platform
