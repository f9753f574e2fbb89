// The listings of an image's directories: names found in any case, the codes
// of missing ones, attributes, a listing that mtools could not complete, and
// directories listed for the names a run will look for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
using testing_support::ImageNames;
using testing_support::PutImageFile;
using testing_support::SetImageAttributes;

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

}  // namespace
}  // namespace quentaro::platform
