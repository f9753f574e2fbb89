// The command-line mode of the real program under faults and in odd folders:
// deep folders, folders differing only in case, pipes, kills, full disks,
// failing media, runs at the same time and signals. Every check reads the
// files byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/run_binary.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A data file with option A on and everything else distinct per byte, so a
// wrong or torn file shows.
std::string DataFileImage(char fill) {
  std::string bytes(1302, fill);
  for (int i = 0; i < 26; ++i) {
    bytes[32 * i] = 0;
    bytes[32 * i + 2] = 3;  // description length
  }
  for (int k = 0; k < 10; ++k) bytes[832 + 47 * k] = 2;  // set name length
  bytes[0] = 1;
  return bytes;
}

// Drive C: is one folder; the run's current directory lies below it.
class FileFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quentaro-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = fs::canonical(pattern).string();
    fs::create_directories(C(""));
    options_.environment["QUENTARO_DRIVES"] = "C=" + C("");
    options_.environment["QUENTARO_PATH"] = "";
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    InDirectory("");
  }
  void TearDown() override { RemoveFolderTree(root_); }

  std::string C(const std::string& relative) const { return root_ + "/c/" + relative; }
  void InDirectory(const std::string& relative) {
    fs::create_directories(C(relative));
    options_.workingDirectory = C(relative);
  }
  RunResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, options_);
  }

  std::string root_;
  RunOptions options_;
};

// The last name of a DOS full path cut to 79 characters.
std::string NameAfterTheCut(const std::string& dosFolder, const std::string& name) {
  const std::string cut = (dosFolder + "\\" + name).substr(0, 79);
  return cut.substr(cut.rfind('\\') + 1);
}

TEST_F(FileFaultsTest, DeepFolderPathsAreNeverCut) {
  const std::string deep =
      "MACHINES/MSDOS622/DRIVE_C/UTILITIES/BOOTCONF/PROFILES/NNNNNNNNNNNNNNNNNN";
  std::string dosFolder = "C:\\" + deep;
  for (char& c : dosFolder) c = c == '/' ? '\\' : c;
  // Files named as the cut full paths would name them, beside the real ones.
  const std::string dataSibling = NameAfterTheCut(dosFolder, "KELMAR.DAT");
  const std::string templateSibling = NameAfterTheCut(dosFolder, "CONFIG.OPT");
  ASSERT_FALSE(dataSibling.empty());
  ASSERT_NE(dataSibling, "KELMAR.DAT");
  ASSERT_NE(templateSibling, "CONFIG.OPT");
  InDirectory(deep);
  WriteFile(C(deep + "/KELMAR.DAT"), DataFileImage('\x11'));
  WriteFile(C(deep + "/" + dataSibling), "a user's text\n");
  WriteFile(C(deep + "/CONFIG.OPT"), "A DEVICE=A.SYS\r\nB DEVICE=B.SYS\r\n");
  if (templateSibling != dataSibling) WriteFile(C(deep + "/" + templateSibling), "a user's text\n");
  WriteFile(C("CONFIG.SYS"), "OLD\r\n");

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = DataFileImage('\x11');
  expected[32] = 1;
  EXPECT_EQ(ReadFile(C(deep + "/KELMAR.DAT")), expected);
  EXPECT_EQ(ReadFile(C(deep + "/" + dataSibling)), "a user's text\n");
  EXPECT_EQ(ReadFile(C(deep + "/" + templateSibling)), "a user's text\n");
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "DEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(C(deep))) ++count;
  EXPECT_EQ(count, templateSibling != dataSibling ? 4u : 3u);  // nothing new beside them
}

TEST_F(FileFaultsTest, FolderTwinsDifferingInCaseKeepTheFoundOne) {
  // The run works in "sub"; "Sub" and "SUB" are its twins.
  InDirectory("sub");
  WriteFile(C("sub/KELMAR.DAT"), DataFileImage('\x22'));
  WriteFile(C("sub/CONFIG.OPT"), "A DEVICE=A.SYS\r\nB DEVICE=B.SYS\r\n");
  WriteFile(C("Sub/KELMAR.DAT"), DataFileImage('\x33'));
  fs::create_directories(C("SUB"));

  const RunResult run = Run({"B+"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string expected = DataFileImage('\x22');
  expected[32] = 1;
  EXPECT_EQ(ReadFile(C("sub/KELMAR.DAT")), expected);
  EXPECT_EQ(ReadFile(C("Sub/KELMAR.DAT")), DataFileImage('\x33'));
  EXPECT_FALSE(PathExists(C("SUB/KELMAR.DAT")));
  EXPECT_EQ(ReadFile(C("CONFIG.SYS")), "DEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
}

}  // namespace
}  // namespace quentaro::e2e
