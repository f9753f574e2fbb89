// The data file tool writes, word by word, what the tests' builder writes,
// and names the bytes its texts leave over for the scripts that compare
// files.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/data_file.h"

extern char** environ;

namespace quentaro {
namespace {

using testing_support::DataFile;

class MakeDataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quentaro-make-data-file-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // The tool's exit status with the arguments given.
  static int Run(std::vector<std::string> arguments) {
    std::string tool = MAKE_DATA_FILE;
    std::vector<char*> argv{tool.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::string folder_;
};

// Every kind of word on a fresh file, the flags' and the texts' edge cases
// included: a description alone keeps its flag, an empty text is written as
// empty, bytes of the PC's code page are kept, a set may be unnamed or
// have no option on.
TEST_F(MakeDataFileTest, WordsWriteWhatTheBuilderWrites) {
  struct Case {
    std::vector<std::string> words;
    DataFile expected;
  };
  const Case cases[] = {
      {{"A+:Mouse", "C-:CD-ROM", "3=Games:BD", "K+"},
       DataFile()
           .Option('A', true, "Mouse")
           .Option('C', false, "CD-ROM")
           .Set(3, "Games", "BD")
           .Flag('K', 1)},
      {{"B+", "B:Mouse driver"}, DataFile().Option('B', true, "Mouse driver")},
      {{"B+:Mouse", "B-"}, DataFile().Option('B', false, "Mouse")},
      {{"E+:Network", "E:"}, DataFile().Option('E', true, "Network").Description('E', "")},
      {{"J:Caf\x82 \x85 c\x93t\x82"}, DataFile().Description('J', "Caf\x82 \x85 c\x93t\x82")},
      {{"Z:Twenty-nine characters, and..cut"},
       DataFile().Description('Z', "Twenty-nine characters, and..")},
      {{"1=:BDG", "6=Twenty characters ok:", "9=A:B:Z"},
       DataFile().Set(1, "", "BDG").Set(6, "Twenty characters ok").Set(9, "A:B", "Z")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.words.front());
    std::vector<std::string> arguments{Path("KELMAR.DAT")};
    arguments.insert(arguments.end(), row.words.begin(), row.words.end());
    ASSERT_EQ(Run(arguments), 0);
    EXPECT_EQ(Read(Path("KELMAR.DAT")), row.expected.Bytes());
  }
}

// --edit changes only what its words name; the bytes after a shorter text
// keep what they held.
TEST_F(MakeDataFileTest, EditChangesOnlyWhatTheWordsName) {
  const DataFile before =
      DataFile::Pattern(7, 3).Option('E', true, "Network client").Set(1, "Games", "BDG");
  Write(Path("KELMAR.DAT"), before.Bytes());
  ASSERT_EQ(Run({"--edit", Path("KELMAR.DAT"), "E:", "1=Go:BD", "C+"}), 0);
  EXPECT_EQ(Read(Path("KELMAR.DAT")),
            DataFile(before).Description('E', "").Set(1, "Go", "BD").Flag('C', 1).Bytes());
}

// --free adds to its list, after what it held, one range per text written,
// in the order of the words; a flag writes no text, and a text that fills
// its field leaves nothing over.
TEST_F(MakeDataFileTest, FreeNamesTheBytesEachTextLeavesOver) {
  Write(Path("free"), "1 2\n");
  ASSERT_EQ(Run({"--free", Path("free"), Path("KELMAR.DAT"), "A:Mouse", "E-", "9=Games:B",
                 "Z+:Twenty-nine characters, and..cut", "C-:"}),
            0);
  // A's description: its length byte at 2, "Mouse" in 3..7, the field up
  // to 31; set 9's name at 832 + 9 * 47; Z's description fills its field.
  static_assert(DataFile::DescriptionAt('A') == 2 && DataFile::NameAt(9) == 1255 &&
                DataFile::DescriptionAt('Z') == 802 && DataFile::DescriptionAt('C') == 66);
  EXPECT_EQ(Read(Path("free")), "1 2\n8 31\n1261 1275\n832 831\n67 95\n");
}

// A word it does not know, a list not named and a file that is no data
// file are refused (status 2), and the file is not written.
TEST_F(MakeDataFileTest, RefusesWhatItCannotWrite) {
  Write(Path("KELMAR.DAT"), DataFile().Option('A', true, "Mouse").Bytes());
  const std::vector<std::vector<std::string>> refused = {{Path("KELMAR.DAT"), "a+"},
                                                         {Path("KELMAR.DAT"), "A"},
                                                         {Path("KELMAR.DAT"), "A+Mouse"},
                                                         {Path("KELMAR.DAT"), "3=Games"},
                                                         {Path("KELMAR.DAT"), "3=Ga:b"},
                                                         {Path("KELMAR.DAT"), "A+", "?"},
                                                         {"--free"},
                                                         {"--free", "", Path("KELMAR.DAT")},
                                                         {}};
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments.back());
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(Read(Path("KELMAR.DAT")), DataFile().Option('A', true, "Mouse").Bytes());
  }
  Write(Path("short"), "\x01");
  EXPECT_EQ(Run({"--edit", Path("short"), "A+"}), 2);
  EXPECT_EQ(Read(Path("short")), "\x01");
}

}  // namespace
}  // namespace quentaro
