// What only image drives have, with the real program: a partitioned disk
// image (the first FAT partition, or the one named), a read-only image file
// as a write-protected disk, and the refusals before anything is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "support/data_file.h"
#include "support/fat_image.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;
using testing_support::GetImageFile;
using testing_support::PutImageFile;
using testing_support::RunTool;

class ImageDriveRunTest : public DriveTest {
 protected:
  ImageDriveRunTest() : DriveTest("quentaro-image-run") {}
  void SetUp() override {
    DriveTest::SetUp();
    QUENTARO_REQUIRE_IMAGE_TOOLS();
    image_ = root_ + "/c.img";
    fs::create_directories(root_ + "/elsewhere");
    options_.workingDirectory = root_ + "/elsewhere";  // on no drive
    options_.environment["QUENTARO_PATH"] = "C:\\";
    options_.environment["QUENTARO_DRIVES"] = "C=" + image_;
  }

  // A floppy image with a data file (A off) and CONFIG.OPT.
  void MakeFloppy() {
    ASSERT_TRUE(testing_support::MakeFatImage(image_));
    ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", DataFile().Bytes()));
    ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.OPT", " FILES=30\r\nA DEVICE=A.SYS\r\n"));
  }

  std::string image_;
};

// An MBR disk of 40 MB: partition 1 is no FAT (a Linux type), 2 a FAT16 of
// 16 MB, 3 a FAT12 floppy's worth; the run goes to the first FAT one, or to
// the one named after ":".
TEST_F(ImageDriveRunTest, APartitionedImageUsesItsFirstFatPartitionOrTheOneNamed) {
  if (!testing_support::ToolOnPath("sfdisk")) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "sfdisk is not installed";
    GTEST_SKIP() << "sfdisk is not installed (Debian's fdisk)";
  }
  { std::ofstream make(image_); }
  ASSERT_EQ(truncate(image_.c_str(), 40 * 1024 * 1024), 0);
  const std::string layout = root_ + "/layout";
  WriteWholeFile(layout,
                 "label: dos\nstart=2048, size=4096, type=83\nstart=6144, size=32768, type=6\n"
                 "start=38912, size=2880, type=1\n");
  ASSERT_EQ(RunTool({"sh", "-c", "sfdisk -q '" + image_ + "' < '" + layout + "'"}).status, 0);
  const std::string mkfs = testing_support::MkfsFat();
  ASSERT_EQ(RunTool({mkfs, "-F", "16", "--offset", "6144", image_, "16384"}).status, 0);
  ASSERT_EQ(RunTool({mkfs, "-F", "12", "--offset", "38912", image_, "1440"}).status, 0);
  const std::string second = image_ + "@@" + std::to_string(6144 * 512);
  const std::string third = image_ + "@@" + std::to_string(38912 * 512);
  ASSERT_TRUE(PutImageFile(second, "::/CONFIG.OPT", "A DEVICE=TWO.SYS\r\n"));
  ASSERT_TRUE(PutImageFile(third, "::/CONFIG.OPT", "A DEVICE=THREE.SYS\r\n"));

  RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(GetImageFile(second, "::/CONFIG.SYS"), "DEVICE=TWO.SYS\r\n");
  EXPECT_EQ(GetImageFile(third, "::/CONFIG.SYS"), std::nullopt);

  options_.environment["QUENTARO_DRIVES"] = "C=" + image_ + ":3";
  run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(GetImageFile(third, "::/CONFIG.SYS"), "DEVICE=THREE.SYS\r\n");
  for (const std::string& partition : {second, third}) {
    std::string report;
    EXPECT_TRUE(testing_support::FileSystemClean(partition, &report)) << report;
  }

  // Partition 1 is not FAT, 4 is not there: refused, nothing written.
  for (const char* wrong : {":1", ":4"}) {
    const std::string before = ReadWholeFile(image_);
    options_.environment["QUENTARO_DRIVES"] = "C=" + image_ + wrong;
    run = Run({"A-"});
    EXPECT_EQ(run.status, 1) << wrong;
    EXPECT_NE(run.err.find("QUENTARO_DRIVES"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(image_), std::string::npos) << run.err;
    EXPECT_TRUE(ReadWholeFile(image_) == before) << wrong;
  }
}

// The image file may not be written: the write-protected disk of the
// critical-error box, answered with Abort without a terminal; the image
// stays as it was, and the run ends with status 1.
TEST_F(ImageDriveRunTest, AReadOnlyImageIsAWriteProtectedDisk) {
  MakeFloppy();
  ASSERT_EQ(chmod(image_.c_str(), 0444), 0);
  const std::string before = ReadWholeFile(image_);
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("quentaro: Problem: Disk is write-protected\n"
                          "quentaro: Device: C:\n"
                          "quentaro: Remove the write protect tab to continue\n"
                          "quentaro: Retry or Abort: A\n",
                          0),
            0u)
      << run.err;
  EXPECT_TRUE(ReadWholeFile(image_) == before);
  // --list and --check only read: they work on it.
  const RunResult list = Run({"--list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("  A  off"), std::string::npos) << list.out;
}

// --where names every file a run uses in an image by the image and its
// path there, the help file in the current directory among them: never by
// the private copy a run reads, which is gone when it ends.
TEST_F(ImageDriveRunTest, WhereNamesEveryFileInTheImageByItsPathThere) {
  MakeFloppy();
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/UTIL"));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/KELMAR.DAT", std::string(1302, '\0')));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/AUTOEXEC.OPT", " @ECHO OFF\r\n"));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/QUENTARO.DAT", ReadWholeFile(QUENTARO_HELP_FILE)));
  ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.SYS", "FILES=30\r\n"));
  options_.environment["QUENTARO_CWD"] = "C:\\UTIL";
  const RunResult where = Run({"--where"});
  EXPECT_EQ(where.status, 0) << where.err;
  EXPECT_EQ(where.err, "");
  const std::string in = image_ + "::/";
  EXPECT_EQ(where.out,
            "Drives (from QUENTARO_DRIVES):\n"
            "  C:  image " +
                image_ +
                " (FAT12)\n"
                "Current directory: C:\\UTIL  " +
                in +
                "UTIL\n"
                "Files:\n"
                "  KELMAR.DAT    there  C:\\UTIL\\KELMAR.DAT    " +
                in +
                "UTIL/KELMAR.DAT\n"
                "  CONFIG.OPT    there  C:\\CONFIG.OPT         " +
                in +
                "CONFIG.OPT\n"
                "  CONFIG.SYS    there  C:\\CONFIG.SYS         " +
                in +
                "CONFIG.SYS\n"
                "  AUTOEXEC.OPT  there  C:\\UTIL\\AUTOEXEC.OPT  " +
                in +
                "UTIL/AUTOEXEC.OPT\n"
                "  AUTOEXEC.BAT  new    C:\\AUTOEXEC.BAT       " +
                in +
                "AUTOEXEC.BAT\n"
                "  QUENTARO.DAT  there  C:\\UTIL\\QUENTARO.DAT  " +
                in + "UTIL/QUENTARO.DAT\n");
}

// mtools failing at every run (a stand-in on PATH that says why and ends
// 1): nothing of the image can be read, so nothing is taken for missing.
// The shell commands name the trouble and end with status 2, never showing
// an empty store or the files as new; a run ends with 1 and writes nothing.
TEST_F(ImageDriveRunTest, MtoolsFailingEveryRunIsTroubleNotAnEmptyDrive) {
  MakeFloppy();
  fs::create_directories(root_ + "/bin");
  WriteWholeFile(root_ + "/bin/mtools",
                 "#!/bin/sh\necho 'init C: cannot open the image' >&2\nexit 1\n");
  ASSERT_EQ(chmod((root_ + "/bin/mtools").c_str(), 0755), 0);
  options_.environment["PATH"] = root_ + "/bin:/usr/bin:/bin";
  const std::string before = ReadWholeFile(image_);
  for (const char* command : {"--list", "--where", "--check", "--preview", "--diff"}) {
    SCOPED_TRACE(command);
    const RunResult run = Run({command});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quentaro: C: Hardware failure\n");
  }
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("quentaro: Problem: Hardware failure\n"), std::string::npos) << run.err;
  EXPECT_TRUE(ReadWholeFile(image_) == before);
}

// A root directory without a free entry (224 on a floppy, 512 on FAT16) is
// a full disk, told once in DOS's words and never as a hardware failure:
// with the data file to save, its own "Disk is full" report; with only the
// start-up file to write, one line naming it. Status 1; the image keeps its
// files and stays clean.
TEST_F(ImageDriveRunTest, AFullRootDirectoryIsAFullDiskToldOnce) {
  struct Case {
    int kilobytes;
    int fatBits;
    std::size_t rootEntries;
  };
  for (const Case& c : {Case{1440, 12, 224}, Case{16384, 16, 512}}) {
    for (const bool dataChanges : {true, false}) {
      SCOPED_TRACE(std::to_string(c.fatBits) + (dataChanges ? " A+" : " A-"));
      fs::remove(image_);
      ASSERT_TRUE(testing_support::MakeFatImage(image_, c.kilobytes, c.fatBits));
      ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", DataFile().Bytes()));
      ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.OPT", "A DEVICE=A.SYS\r\n"));
      const std::string fill = root_ + "/fill";
      fs::remove_all(fill);
      fs::create_directories(fill);
      std::vector<std::string> argv = {"mcopy", "-i", image_};
      for (std::size_t i = 2; i < c.rootEntries; ++i) {
        argv.push_back(fill + "/F" + std::to_string(i) + ".TXT");
        WriteWholeFile(argv.back(), "f");
      }
      argv.push_back("::/");
      ASSERT_EQ(RunTool(argv).status, 0);
      const std::vector<std::string> names = testing_support::ImageNames(image_, "::/");
      ASSERT_EQ(names.size(), c.rootEntries);
      const RunResult run = Run({dataChanges ? "A+" : "A-"});
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_EQ(run.err.find("Hardware failure"), std::string::npos) << run.err;
      const std::size_t told = run.err.find("Disk is full");
      ASSERT_NE(told, std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("Disk is full", told + 1), std::string::npos) << run.err;
      if (dataChanges) {
        EXPECT_EQ(run.err.rfind("quentaro: I/O Error: Disk is full\n", 0), 0u) << run.err;
      } else {
        EXPECT_EQ(run.err.rfind("quentaro: C:\\CONFIG.SYS (", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(") was not written: Disk is full"), std::string::npos) << run.err;
      }
      EXPECT_EQ(testing_support::ImageNames(image_, "::/"), names);
      EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), DataFile().Bytes());
      std::string report;
      EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
    }
  }
}

// Room in the image for a start-up file but not for the data file: the
// data file is not saved, so neither is the start-up file (what boots must
// be what the data file holds), and the line says so.
TEST_F(ImageDriveRunTest, ADataFileNotSavedLeavesTheStartupFilesAsTheyWere) {
  MakeFloppy();
  ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.SYS", "OLD\r\n"));
  const testing_support::ToolRun listing = RunTool({"mdir", "-i", image_, "::/"});
  const std::size_t end = listing.output.find(" bytes free");
  ASSERT_NE(end, std::string::npos) << listing.output;
  // mdir groups the digits ("1 457 152 bytes free").
  const std::size_t start = listing.output.rfind('\n', end) + 1;
  std::string digits;
  for (const char c : listing.output.substr(start, end - start)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // Two clusters of 512 bytes stay free: a new CONFIG.SYS fits, a new
  // KELMAR.DAT (three) does not.
  const long filler = std::stol(digits) - 1024;
  ASSERT_GT(filler, 0) << listing.output;
  ASSERT_TRUE(
      PutImageFile(image_, "::/FILLER", std::string(static_cast<std::size_t>(filler), 'f')));
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quentaro: I/O Error: Disk is full\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("quentaro: C:\\CONFIG.SYS was left as it was: the data file "
                         "C:\\KELMAR.DAT was not saved"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), DataFile().Bytes());
  EXPECT_EQ(GetImageFile(image_, "::/CONFIG.SYS"), "OLD\r\n");
  std::string report;
  EXPECT_TRUE(testing_support::FileSystemClean(image_, &report)) << report;
}

// What keeps a run from starting on an image: each ends with status 1 and a
// message naming the variable (and the image), before anything is read.
TEST_F(ImageDriveRunTest, RefusalsNameTheVariableAndWriteNothing) {
  MakeFloppy();
  const std::string before = ReadWholeFile(image_);
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::string variable;
    bool namesImage;
  };
  WriteWholeFile(root_ + "/zero.img", std::string(64 * 1024, '\0'));
  const Case cases[] = {
      {"not FAT", {{"QUENTARO_DRIVES", "C=" + root_ + "/zero.img"}}, "QUENTARO_DRIVES", false},
      {"no such partition", {{"QUENTARO_DRIVES", "C=" + image_ + ":2"}}, "QUENTARO_DRIVES", true},
      {"mtools missing", {{"PATH", "/nonexistent"}}, "QUENTARO_DRIVES", true},
      {"missing directory", {{"QUENTARO_CWD", "C:\\NOWHERE"}}, "QUENTARO_CWD", false},
      {"unmapped drive", {{"QUENTARO_CWD", "Q:\\"}}, "QUENTARO_CWD", false},
  };
  for (const Case& c : cases) {
    RunOptions options = options_;
    for (const auto& [name, value] : c.environment) options.environment[name] = value;
    const RunResult run = RunProgram({"A+"}, options);
    EXPECT_EQ(run.status, 1) << c.what << run.err;
    EXPECT_NE(run.err.find(c.variable), std::string::npos) << c.what << run.err;
    if (c.namesImage) {
      EXPECT_NE(run.err.find(image_), std::string::npos) << c.what << run.err;
    }
    EXPECT_TRUE(ReadWholeFile(image_) == before) << c.what;
  }
}

// The current directory from QUENTARO_CWD: the data file there is found
// before the one along PATH, and saved where it is.
TEST_F(ImageDriveRunTest, TheCurrentDirectoryComesFromTheVariable) {
  MakeFloppy();
  ASSERT_TRUE(testing_support::MakeImageDirectory(image_, "::/UTIL"));
  ASSERT_TRUE(PutImageFile(image_, "::/UTIL/KELMAR.DAT", DataFile().Bytes()));
  options_.environment["QUENTARO_CWD"] = "c:\\util";
  const RunResult run = Run({"A+"});
  EXPECT_EQ(run.status, 0) << run.err;
  const auto data = GetImageFile(image_, "::/UTIL/KELMAR.DAT");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)[DataFile::OptionAt('A')], 1);
  EXPECT_EQ(GetImageFile(image_, "::/KELMAR.DAT"), DataFile().Bytes());
  EXPECT_EQ(GetImageFile(image_, "::/CONFIG.SYS"), "FILES=30\r\nDEVICE=A.SYS\r\n");
}

// The shell commands that show host paths name an image drive's files as
// mtools reaches them, the image and the path in it; the drive as an image.
TEST_F(ImageDriveRunTest, FilesInAnImageAreNamedByTheImageAndThePathInIt) {
  MakeFloppy();
  ASSERT_TRUE(PutImageFile(image_, "::/CONFIG.OPT", "@ECHO OFF\r\n"));
  // Mapped by a relative path too, the image is named in full.
  for (const std::string& mapping : {image_, std::string("./../c.img")}) {
    SCOPED_TRACE(mapping);
    options_.environment["QUENTARO_DRIVES"] = "C=" + mapping;
    const RunResult where = Run({"--where"});
    EXPECT_EQ(where.status, 0) << where.err;
    EXPECT_NE(where.out.find("  C:  image " + image_ + " (FAT12)\n"), std::string::npos)
        << where.out;
    EXPECT_NE(where.out.find("Current directory: C:\\  " + image_ + "::/\n"), std::string::npos)
        << where.out;
    EXPECT_NE(where.out.find("C:\\KELMAR.DAT    " + image_ + "::/KELMAR.DAT\n"), std::string::npos)
        << where.out;
  }
  const RunResult check = Run({"--check"});
  EXPECT_EQ(check.out.rfind(image_ + "::/CONFIG.OPT:1: error: C:\\CONFIG.OPT: ", 0), 0u)
      << check.out;
  const RunResult list = Run({"--list", "--json"});
  EXPECT_NE(list.out.find("\"dataFileHostPath\": \"" + image_ + "::/KELMAR.DAT\""),
            std::string::npos)
      << list.out;
  EXPECT_EQ(list.out.find("quentaro-copies"), std::string::npos) << list.out;  // no private copy
}

}  // namespace
}  // namespace quentaro::e2e
