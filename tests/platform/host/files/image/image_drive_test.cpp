// The file layer on image drives: real FAT images made in a temporary
// folder, read and written through the file layer's own procedures, and
// looked into with mtools beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/mtools_runs.h"
#include "support/fat_image.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::GetImageFile;
using testing_support::ImageNames;
using testing_support::PutImageFile;
using testing_support::SetImageAttributes;

class ImageDriveTest : public testing_support::TempDrivesTest {
 protected:
  void SetUp() override {
    TempDrivesTest::SetUp();
    image_ = Host("c.img");
  }
  void TearDown() override {
    ReleaseDataFileLocks();
    TempDrivesTest::TearDown();
  }

  // A fresh image (mkfs.fat -C) as drive C:, the current directory being on
  // no folder drive. Skips where the tools are missing.
  bool MakeImage(int kilobytes = 1440, int fatBits = 0, const std::string& label = "") {
    return testing_support::MakeFatImage(image_, kilobytes, fatBits, label);
  }
  bool Map(std::string& errorText, const std::string& extra = "") {
    return MapDrives("C=" + image_ + extra, "outside", errorText);
  }
  void Map() {
    std::string errorText;
    ASSERT_TRUE(Map(errorText)) << errorText;
  }

  // The whole contents of a file through the file layer, or the result code.
  std::string ReadThrough(const std::string& dosName, std::uint16_t& code) {
    BinaryFile file;
    OpenBinaryForReading(file, dosName);
    code = FetchIoResult();
    if (code != 0) return "";
    std::string bytes;
    char buffer[512];
    for (;;) {
      const std::uint16_t n = ReadBinary(file, buffer, sizeof buffer);
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    CloseBinary(file);
    code = FetchIoResult();
    return bytes;
  }

  std::uint16_t WriteThrough(const std::string& dosName, const std::string& bytes,
                             std::uint32_t stamp = 0) {
    BinaryFile file;
    CreateBinary(file, dosName);
    if (const std::uint16_t code = FetchIoResult()) return code;
    WriteBinary(file, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    FetchIoResult();
    if (stamp != 0) SetFileTime(file, stamp);
    FetchIoResult();
    CloseBinary(file);
    return FetchIoResult();
  }

  // Writes 250,000 bytes, more than a 160 KB image holds: the create and
  // every write succeed (into the private copy), and the close gives the
  // result code of the copy into the image.
  std::uint16_t WriteMoreThanTheImageHolds(const std::string& dosName) {
    BinaryFile file;
    CreateBinary(file, dosName);
    EXPECT_EQ(FetchIoResult(), 0);
    const std::string block(50000, 'z');
    for (int i = 0; i < 5; ++i) {
      WriteBinary(file, block.data(), static_cast<std::uint16_t>(block.size()));
      EXPECT_EQ(FetchIoResult(), 0);
    }
    CloseBinary(file);
    return FetchIoResult();
  }

  std::string image_;
};

TEST_F(ImageDriveTest, NamesAreFoundIgnoringCaseAndReadWhole) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/UTIL"));
  // mtools keeps the case of a lower-case short name in the entry's flags;
  // DOS sees it in upper case.
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/config.opt", "FILES=30\r\n"));
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", std::string(1302, '\x01')));
  Map();
  EXPECT_EQ(CurrentDosDirectory(), "C:\\");
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("c:\\util\\Config.Opt", code), "FILES=30\r\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadThrough("KELMAR.DAT", code).size(), 1302u);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FullDosPath("util\\config.opt"), "C:\\UTIL\\CONFIG.OPT");
}

TEST_F(ImageDriveTest, MissingNamesGiveTheirCodes) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/FILE.TXT", "x"));
  Map();
  struct Case {
    const char* name;
    std::uint16_t code;
  };
  for (const Case& c :
       {Case{"C:\\NONE.TXT", 2}, Case{"C:\\NODIR\\NONE.TXT", 3}, Case{"C:\\FILE.TXT\\INSIDE", 3}}) {
    std::uint16_t code = 0;
    ReadThrough(c.name, code);
    EXPECT_EQ(code, c.code) << c.name;
    std::uint8_t attributes = 0;
    EXPECT_FALSE(GetFileAttributes(c.name, attributes)) << c.name;
    EXPECT_EQ(FetchIoResult(), c.code) << c.name;
  }
  // A directory read as a file is refused, as on a folder drive.
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/SUB"));
  Map();
  std::uint16_t code = 0;
  ReadThrough("C:\\SUB", code);
  EXPECT_EQ(code, 5);
}

TEST_F(ImageDriveTest, AttributesComeFromTheImage) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage(1440, 0, "BOOTDISK"));
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/DIR"));
  for (const char* name : {"PLAIN.TXT", "RO.TXT", "HID.TXT", "SYS.TXT", "ALL.TXT"}) {
    ASSERT_TRUE(PutImageFile(image_, std::string("::/") + name, "x"));
  }
  ASSERT_TRUE(SetImageAttributes(image_, "::/PLAIN.TXT", {"-a"}));
  ASSERT_TRUE(SetImageAttributes(image_, "::/RO.TXT", {"+r"}));
  ASSERT_TRUE(SetImageAttributes(image_, "::/HID.TXT", {"+h", "-a"}));
  ASSERT_TRUE(SetImageAttributes(image_, "::/SYS.TXT", {"+s"}));
  ASSERT_TRUE(SetImageAttributes(image_, "::/ALL.TXT", {"+r", "+h", "+s"}));
  Map();
  struct Case {
    const char* name;
    std::uint8_t attributes;
    bool ordinary;    // FindEntry(name, 0)
    bool withHidden;  // FindEntry(name, hidden | system | directory)
  };
  const std::uint8_t wide = AttrHidden | AttrSystem | AttrDirectory;
  for (const Case& c : {
           Case{"PLAIN.TXT", 0, true, true},
           Case{"RO.TXT", AttrReadOnly | AttrArchive, true, true},
           Case{"HID.TXT", AttrHidden, false, true},
           Case{"SYS.TXT", AttrSystem | AttrArchive, false, true},
           Case{"ALL.TXT", AttrReadOnly | AttrHidden | AttrSystem | AttrArchive, false, true},
           Case{"DIR", AttrDirectory, false, true},
           Case{"BOOTDISK", AttrVolumeLabel, false, false},
       }) {
    std::uint8_t attributes = 0xFF;
    EXPECT_TRUE(GetFileAttributes(std::string("C:\\") + c.name, attributes)) << c.name;
    EXPECT_EQ(attributes, c.attributes) << c.name;
    EXPECT_EQ(FindEntry(std::string("C:\\") + c.name, 0), c.ordinary) << c.name;
    EXPECT_EQ(FindEntry(std::string("C:\\") + c.name, wide), c.withHidden) << c.name;
  }
  EXPECT_TRUE(FindEntry("C:\\BOOTDISK", AttrVolumeLabel));
  // A read-only file opens for reading only, and is not replaced.
  BinaryFile file;
  OpenBinaryExisting(file, "C:\\RO.TXT");
  EXPECT_EQ(FetchIoResult(), 5);
  EXPECT_EQ(WriteThrough("C:\\RO.TXT", "new"), 5);
  EXPECT_EQ(GetImageFile(image_, "::/RO.TXT"), "x");
}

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
  const std::vector<std::string> users = {"~Q12345A.TMP", "~Q12345.TMP", "~QABCDEF.TMP",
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

std::vector<CriticalErrorEvent> Events;
int RetriesLeft = 0;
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

// A listing whose attributes mtools could not give is no listing: without
// them a read-only file would look writable. The failed mattrib reaches the
// critical-error handler once; Abort leaves the file unreplaced (and the
// directory unlisted for the run), and Retry lists it whole. An mtools in front of the real one
// fails mattrib while a mark file exists.
std::string MattribFailMark;

CriticalAction LetMattribWorkAndRetry(const CriticalErrorEvent& event) {
  Events.push_back(event);
  if (RetriesLeft-- > 0) {
    unlink(MattribFailMark.c_str());
    return CriticalAction::Retry;
  }
  return CriticalAction::Fail;
}

TEST_F(ImageDriveTest, AListingWithoutItsAttributesIsADeviceError) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/RO.TXT", "x"));
  ASSERT_TRUE(SetImageAttributes(image_, "::/RO.TXT", {"+r"}));
  std::string real;
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    if (access((std::string(folder) + "mtools").c_str(), X_OK) == 0) {
      real = std::string(folder) + "mtools";
      break;
    }
  }
  ASSERT_FALSE(real.empty());
  MakeDirectory("wrapper");
  MattribFailMark = Host("mattrib-fails");
  const std::string wrapper = Host("wrapper/mtools");
  testing_support::WriteHostFile(wrapper,
                                 "#!/bin/sh\n"
                                 "if [ \"$2\" = mattrib ] && [ -e '" +
                                     MattribFailMark +
                                     "' ]; then echo 'mattrib: read error' >&2; exit 1; fi\n"
                                     "exec '" +
                                     real + "' \"$@\"\n");
  ASSERT_EQ(chmod(wrapper.c_str(), 0755), 0);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (Host("wrapper") + ":" + path).c_str(), 1);
  CriticalErrorHandler = LetMattribWorkAndRetry;
  for (const int retries : {0, 1}) {
    SCOPED_TRACE(retries);
    testing_support::WriteHostFile(MattribFailMark, "");
    Map();
    Events.clear();
    RetriesLeft = retries;
    const std::uint16_t code = WriteThrough("C:\\RO.TXT", "new");
    ASSERT_FALSE(Events.empty());
    EXPECT_EQ(Events[0].code, 12);
    EXPECT_EQ(code, retries == 0 ? 150 + 12 : 5);  // a general failure, or access denied
    EXPECT_EQ(GetImageFile(image_, "::/RO.TXT"), "x");
    if (retries == 0) {
      // Abort was the answer for that listing: the run's further lookups in
      // the directory fail at once instead of asking it again.
      const std::size_t asked = Events.size();
      EXPECT_FALSE(FindEntry("C:\\RO.TXT", 0));
      EXPECT_EQ(WriteThrough("C:\\OTHER.TXT", "x"), 150 + 12);
      EXPECT_EQ(Events.size(), asked);
    }
  }
  setenv("PATH", path.c_str(), 1);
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

// mtools shows a name in the user's character set; in UTF-8 a name of
// characters beyond ASCII takes more bytes than its columns, which would
// shift the listing under the parser and lose the entries after it. mtools
// runs in the C locale whatever the user's, so the entries after such a name
// keep their names and attributes.
TEST_F(ImageDriveTest, ANameBeyondAsciiLeavesTheRestOfTheListingWhole) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  const char* userLocale = std::getenv("LC_ALL");
  const std::string saved = userLocale != nullptr ? userLocale : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  // Five upper-case E acute: a short name in the image's code page, ten
  // bytes in UTF-8.
  const bool put = PutImageFile(image_, "::/\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89.TXT", "x") &&
                   PutImageFile(image_, "::/KELMAR.DAT", "data") &&
                   SetImageAttributes(image_, "::/KELMAR.DAT", {"+r"}) &&
                   testing_support::MakeImageDirectory(image_, "::/UTIL");
  Map();
  std::uint16_t code = 0;
  const std::string read = ReadThrough("C:\\KELMAR.DAT", code);
  std::uint8_t data = 0, util = 0;
  const bool dataFound = GetFileAttributes("C:\\KELMAR.DAT", data);
  const bool utilFound = GetFileAttributes("C:\\UTIL", util);
  if (userLocale != nullptr) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  ASSERT_TRUE(put);
  EXPECT_EQ(read, "data");
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(dataFound);
  EXPECT_EQ(data, AttrArchive | AttrReadOnly);
  EXPECT_TRUE(utilFound);
  EXPECT_EQ(util, AttrDirectory);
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

// A run that said which names it will look for has a directory listed for
// those names alone, through one pattern, and their files fetched through
// one: what it finds is what the whole listing would tell (names in any
// case, long names, attributes, times, names that are not there), a file
// that the pattern also brings is not taken for another, a replacement
// still finds every temporary file left in the directory however many they
// are, and a name the run did not say it will look for has the whole
// directory listed.
TEST_F(ImageDriveTest, ANameLookedForIsFoundAsTheWholeListingWouldFindIt) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  const long long put = testing_support::LocalTime(2001, 2, 3, 4, 5, 6);
  MakeDirectory("files");
  struct File {
    const char* name;
    std::string bytes;
  };
  for (const File& f :
       {File{"KELMAR.DAT", std::string(1302, '\x01')},
        File{"config.opt", "c"},    // a lower-case short name
        File{"Autoexec.opt", "a"},  // a long name beside the short one
        File{"CONFIG.SYS", "s"}, File{"CONFIG.OPS", "along"}, File{"OTHER.TXT", "o"}}) {
    WriteHostFile(std::string("files/") + f.name, f.bytes);
    const timespec times[2] = {{static_cast<time_t>(put), 0}, {static_cast<time_t>(put), 0}};
    utimensat(AT_FDCWD, Host(std::string("files/") + f.name).c_str(), times, 0);
  }
  ASSERT_TRUE(testing_support::PackFolderIntoImage(Host("files"), image_));
  ASSERT_TRUE(SetImageAttributes(image_, "::/CONFIG.SYS", {"+r", "+h", "+s"}));
  // Temporary files that killed runs left, many of them, in a directory
  // that holds nothing else.
  MakeDirectory("temps");
  for (int i = 100; i < 250; ++i) WriteHostFile("temps/~Q000" + std::to_string(i) + ".TMP", "t");
  ASSERT_EQ(testing_support::RunTool({"mcopy", "-s", "-i", image_, Host("temps"), "::/"}).status,
            0);
  Map();
  for (const char* name :
       {"KELMAR.DAT", "CONFIG.OPT", "AUTOEXEC.OPT", "CONFIG.SYS", "AUTOEXEC.BAT", "FDCONFIG.OPT"}) {
    ExpectToLookFor(name);
  }
  std::uint32_t before = MtoolsProcessCount();
  for (const char* name :
       {"C:\\KELMAR.DAT", "C:\\CONFIG.OPT", "C:\\AUTOEXEC.OPT", "C:\\CONFIG.SYS"}) {
    ExpectToRead(name);
  }
  EXPECT_EQ(MtoolsProcessCount() - before, 2u);  // the root's listing, once
  struct Case {
    const char* name;
    std::uint16_t code;
    std::uint8_t attributes;
  };
  for (const Case& c :
       {Case{"C:\\Config.Sys", 0, AttrReadOnly | AttrHidden | AttrSystem | AttrArchive},
        Case{"c:\\autoexec.opt", 0, AttrArchive}, Case{"C:\\CONFIG.OPT", 0, AttrArchive},
        Case{"C:\\AUTOEXEC.BAT", 2, 0}, Case{"C:\\FDCONFIG.OPT", 2, 0}}) {
    std::uint8_t attributes = 0;
    EXPECT_EQ(GetFileAttributes(c.name, attributes), c.code == 0) << c.name;
    EXPECT_EQ(FetchIoResult(), c.code) << c.name;
    EXPECT_EQ(attributes, c.attributes) << c.name;
  }
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), std::string(1302, '\x01'));
  for (const File& f :
       {File{"C:\\CONFIG.OPT", "c"}, File{"C:\\AUTOEXEC.OPT", "a"}, File{"C:\\CONFIG.SYS", "s"}}) {
    EXPECT_EQ(ReadThrough(f.name, code), f.bytes) << f.name;
    EXPECT_EQ(code, 0) << f.name;
  }
  BinaryFile file;
  OpenBinaryForReading(file, "C:\\KELMAR.DAT");
  ASSERT_EQ(FetchIoResult(), 0);
  std::uint32_t packed = 0;
  EXPECT_TRUE(GetFileTime(file, packed));
  EXPECT_EQ(packed, PackDosDateTime(2001, 2, 3, 4, 5, 6));
  CloseBinary(file);
  FetchIoResult();
  EXPECT_EQ(MtoolsProcessCount() - before, 3u);  // and one mcopy for the four files

  EXPECT_EQ(WriteThrough("C:\\AUTOEXEC.BAT", "new"), 0);
  EXPECT_EQ(GetImageFile(image_, "::/AUTOEXEC.BAT"), "new");
  before = MtoolsProcessCount();
  std::uint8_t attributes = 0;
  EXPECT_TRUE(GetFileAttributes("C:\\OTHER.TXT", attributes));
  EXPECT_EQ(MtoolsProcessCount() - before, 2u);  // the whole listing
  EXPECT_TRUE(FindEntry("C:\\TEMPS", AttrDirectory));
  EXPECT_FALSE(FindEntry("C:\\TEMPS\\CONFIG.SYS", 0));
  EXPECT_EQ(WriteThrough("C:\\TEMPS\\CONFIG.SYS", "t"), 0);
  EXPECT_EQ(ImageNames(image_, "::/TEMPS"), (std::vector<std::string>{"CONFIG.SYS"}));
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
}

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

// mtools also takes its settings from the environment, and some change what
// its listings look like ("KELMAR.DAT" in one column, names in lower case,
// another date): a user's settings reach none of its runs, and the image's
// files are found, read and written as ever.
TEST_F(ImageDriveTest, TheUsersMtoolsSettingsChangeNothing) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  for (const char* setting : {"MTOOLS_DOTTED_DIR", "MTOOLS_LOWER_CASE", "MTOOLS_DATE_STRING"}) {
    SCOPED_TRACE(setting);
    image_ = Host(std::string(setting) + ".img");
    ASSERT_TRUE(MakeImage());
    ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "old"));
    ASSERT_TRUE(PutImageFile(image_, "::/OTHER.TXT", "other"));
    setenv(setting, std::string(setting) == "MTOOLS_DATE_STRING" ? "dd.mm.yyyy" : "1", 1);
    Map();
    std::uint16_t code = 0;
    EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "old");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(WriteThrough("C:\\KELMAR.DAT", "new"), 0);
    unsetenv(setting);
    EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), "new");
    EXPECT_EQ(ImageNames(image_, "::/"), (std::vector<std::string>{"KELMAR.DAT", "OTHER.TXT"}));
  }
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

// The private copies of a run killed outright stay in its staging folder
// until the next run on an image drive removes it: a folder of that name
// that holds the staging mark and that no living run holds locked.
TEST_F(ImageDriveTest, StagingFoldersOfKilledRunsAreRemoved) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "x"));
  for (const std::string name : {"Killed", "Living", "NoMark", "toolong7"}) {
    MakeDirectory("tmp/quentaro-copies-" + name + "/C");
    testing_support::WriteHostFile(Host("tmp/quentaro-copies-" + name + "/C/KELMAR.DAT"), "copy");
    if (name != "NoMark") {
      testing_support::WriteHostFile(Host("tmp/quentaro-copies-" + name + "/.quentaro-copies"), "");
    }
  }
  const int living = open(Host("tmp/quentaro-copies-Living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(living, LOCK_EX | LOCK_NB), 0);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("TMPDIR", Host("tmp").c_str(), 1);
  Map();
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "x");
  if (previous != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  const std::set<std::string> left = Listing("tmp");
  EXPECT_FALSE(left.contains("quentaro-copies-Killed"));
  EXPECT_TRUE(left.contains("quentaro-copies-Living"));
  EXPECT_TRUE(left.contains("quentaro-copies-NoMark"));
  EXPECT_TRUE(left.contains("quentaro-copies-toolong7"));  // not a name of ours
  EXPECT_EQ(left.size(), 4u);                              // with the run's own
  DiscardPendingReplacements();                            // which the run's end removes
  EXPECT_EQ(Listing("tmp").size(), 3u);
  close(living);
}

}  // namespace
}  // namespace quentaro::platform
