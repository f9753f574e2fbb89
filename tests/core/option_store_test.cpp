/*
 * Checks where the option data file is found, how its bytes reach the global OptionStore and how a
 * save writes them back. Each fixture test maps temporary folders to DOS drives, writes files
 * through host paths, and then calls LoadOptionStore, which fills OptionStore and sets
 * DataFileName. SaveOptionStore writes the store back under that name, so a load has to come
 * first. Results are checked as whole byte images, because the store in memory and the data file
 * share one layout. These globals outlive a test, so the fixture clears them before and after each
 * one.
 */
#include "core/option_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "errors/checked_file.h"
#include "support/data_file.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using namespace testing_support;

// rest is what NextWord must leave behind in its argument once word has been taken out.
struct WordCase {
  const char* input;
  const char* word;
  const char* rest;
};

// GoogleTest prints a parameter through this operator, so a failed case shows its quoted input
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const WordCase& c) {
  return out << "'" << c.input << "'";
}

class NextWordTest : public testing::TestWithParam<WordCase> {};

TEST_P(NextWordTest, TakesTheFirstWord) {
  // NextWord changes the string it is given, so the input is copied into a variable whose
  // remainder can be checked afterwards.
  CountedString<80> s = GetParam().input;
  EXPECT_EQ(NextWord(s).Str(), GetParam().word);
  EXPECT_EQ(s.Str(), GetParam().rest);
}

// Outside quotes a comma, semicolon, equals sign or tab turns into a blank, and in the whole
// string, not just up to the first word: "A;B=C" gives "A" and leaves " B C". A quote that opens a
// word is dropped, with its partner if there is one, and protects the separators between them.
// Quotes in the middle of a word protect too, but stay part of it.
INSTANTIATE_TEST_SUITE_P(Cases, NextWordTest,
                         testing::Values(WordCase{"PATH", "PATH", ""},
                                         WordCase{"  PATH  ", "PATH", "  "},
                                         WordCase{"A,B", "A", " B"}, WordCase{"A;B=C", "A", " B C"},
                                         WordCase{"A\tB", "A", " B"},
                                         WordCase{"\"C:\\X;D:\\Y\" PATH", "C:\\X;D:\\Y", " PATH"},
                                         WordCase{"\"open", "open", ""},
                                         WordCase{"\"\" rest", "", " rest"}, WordCase{"", "", ""},
                                         WordCase{"a\"b;c\"d e", "a\"b;c\"d", " e"}));

// Turns a host path into the spelling expected in DataFileName: capital letters, and backslashes
// for slashes.
std::string AsciiUpperForTest(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return text;
}

class OptionStoreTest : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    RemoveTempDrives(drives_);
    Reset();
  }
  // Brings the store and the load's main results to an empty state. DataFileFound,
  // DataFileLoadFailed and DataFileTimeRead are not touched here, so tests read them only after a
  // load.
  static void Reset() {
    std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
    DataFileName = "";
    DataFileTime = 0;
    LastIoCode = 0;
  }
  // Copies the store's raw bytes, reserved bytes and unused ends of texts included, so a
  // comparison also catches changes that no field access would show.
  static std::string Image() {
    return std::string(reinterpret_cast<const char*>(&OptionStore), sizeof OptionStore);
  }

  // Holds the mapping that TearDown removes. A test that maps drives more than once must remove
  // the earlier mapping itself before assigning a new one.
  TempDrives drives_;
};

// A data file with every byte distinct from its neighbours, reserved bytes
// and remnants after the texts' lengths included.
std::string PatternedDataFile(std::size_t size = DataFile::Size) {
  DataFile file = DataFile::Pattern(7, 3, size);
  // The length bytes get small values of their own in place of the pattern, so texts end early and
  // leave pattern bytes behind them.
  for (int i = 0; i < OptionCount; ++i) {
    file.DescriptionLength(static_cast<char>('A' + i), static_cast<std::uint8_t>(i % 30));
  }
  for (int k = 0; k < SetCount; ++k) file.NameLength(k, static_cast<std::uint8_t>(k * 2));
  return file.Bytes();
}

TEST_F(OptionStoreTest, LoadAndSaveKeepEveryByte) {
  drives_ = MapTempDrives("C", "WORK");
  const std::string original = PatternedDataFile();
  WriteHostFile(drives_.Path('C', "WORK/KELMAR.DAT"), original);

  LoadOptionStore();
  EXPECT_EQ(DataFileName, "C:\\WORK\\KELMAR.DAT");
  EXPECT_EQ(Image(), original);
  // Byte 1 of the file is the reserved byte of option A. The cast matters because char may be
  // signed, and a negative value would not equal the unsigned field.
  EXPECT_EQ(OptionOf('A').reserved, static_cast<std::uint8_t>(original[1]));

  SaveOptionStore();
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "WORK/KELMAR.DAT")), original);
  EXPECT_EQ(LastIoCode, 0);
}

TEST_F(OptionStoreTest, ShortAndLongFiles) {
  struct SizeCase {
    std::size_t size;
    bool setsKept;
  };
  // Sets are loaded only from a file that goes on past the options. 1000 bytes reach part of the
  // sets, and 1400 are more than the store holds.
  for (SizeCase c : {SizeCase{500, false}, SizeCase{DataFile::OptionsSize, false},
                     SizeCase{1000, true}, SizeCase{1400, true}}) {
    SCOPED_TRACE(c.size);
    drives_ = MapTempDrives("C");
    // Without this the bytes of the previous size would still be in the store, and the checks for
    // zeros could not tell what this load did.
    Reset();
    const std::string original = PatternedDataFile(c.size);
    WriteHostFile(drives_.Path('C', "KELMAR.DAT"), original);
    LoadOptionStore();

    const std::string image = Image();
    const std::size_t optionBytes = std::min(c.size, DataFile::OptionsSize);
    EXPECT_EQ(image.substr(0, optionBytes), original.substr(0, optionBytes));
    const std::size_t options = DataFile::OptionsSize;
    const std::size_t sets = DataFile::Size - options;
    // For a file that holds all the options the length here is 0, and two empty strings are
    // compared.
    EXPECT_EQ(image.substr(optionBytes, options - optionBytes),
              std::string(options - optionBytes, '\0'));
    if (c.setsKept) {
      // With 1400 bytes the minimum is 1302, so all the sets are compared and the last 98 bytes of
      // the file are ignored. The next check then starts exactly at the image's end, where substr
      // gives an empty string and does not throw.
      const std::size_t setBytes = std::min(c.size, DataFile::Size) - options;
      EXPECT_EQ(image.substr(options, setBytes), original.substr(options, setBytes));
      EXPECT_EQ(image.substr(options + setBytes), std::string(sets - setBytes, '\0'));
    } else {
      EXPECT_EQ(image.substr(options), std::string(sets, '\0'));  // every set unnamed, all off
    }

    SaveOptionStore();
    EXPECT_EQ(ReadHostFile(drives_.Path('C', "KELMAR.DAT")), image);  // always 1302 bytes
    RemoveTempDrives(drives_);
  }
  // The loop has already removed its last mapping, so TearDown is given a new one to remove.
  drives_ = MapTempDrives("C");
}

TEST_F(OptionStoreTest, CurrentDirectoryWinsOverPath) {
  drives_ = MapTempDrives("CD", "WORK", "D:\\UTIL");
  MakeHostFolder(drives_.Path('D', "UTIL"));
  // The flag values 1 and 2 tell which of the two files was read.
  WriteHostFile(drives_.Path('C', "WORK/KELMAR.DAT"), DataFile().Flag('A', 1).Bytes());
  WriteHostFile(drives_.Path('D', "UTIL/kelmar.dat"), DataFile().Flag('A', 2).Bytes());
  LoadOptionStore();
  EXPECT_EQ(DataFileName, "C:\\WORK\\KELMAR.DAT");
  EXPECT_EQ(OptionOf('A').flag, 1);
}

TEST_F(OptionStoreTest, FileFoundAlongPathIsSavedBackThere) {
  drives_ = MapTempDrives("CD", "WORK", "C:\\NOSUCH;D:\\UTIL");
  MakeHostFolder(drives_.Path('D', "UTIL"));
  WriteHostFile(drives_.Path('D', "UTIL/kelmar.dat"), DataFile().Flag('A', 1).Bytes());

  LoadOptionStore();
  EXPECT_EQ(DataFileName, "D:\\UTIL\\KELMAR.DAT");
  // Changes the store after the load, so the file on D: can pass the checks below only if the save
  // really wrote it.
  OptionOf('B').flag = 1;
  SaveOptionStore();

  const std::string saved = ReadHostFile(drives_.Path('D', "UTIL/kelmar.dat"));  // own host name
  ASSERT_EQ(saved.size(), DataFile::Size);
  EXPECT_EQ(saved[DataFile::OptionAt('B')], 1);
  EXPECT_FALSE(HostFileExists(drives_.Path('C', "WORK/KELMAR.DAT")));
  // The DOS name is in capitals and the host file in small letters. The save must match them
  // without regard to case; otherwise a second file would appear beside the first.
  EXPECT_EQ(ListHostFolder(drives_.Path('D', "UTIL")), std::vector<std::string>{"kelmar.dat"});
}

// A folder deeper than a DOS path's 79 characters, beside a file whose name
// is what a cut full path would name: the data file is read and saved where
// it is, the sibling stays as it was.
TEST_F(OptionStoreTest, DeepFoldersNameTheFileThatWasFound) {
  const std::string deep =
      "MACHINES/MSDOS622/DRIVE_C/UTILITIES/BOOTCONF/PROFILES/NNNNNNNNNNNNNNNNNN";
  drives_ = MapTempDrives("C", deep);
  const std::string full = "C:\\" + AsciiUpperForTest(deep) + "\\KELMAR.DAT";
  // If the full name fitted in 79 characters, nothing would be cut and the sibling would not test
  // anything.
  ASSERT_GT(full.size(), 79u);
  // Takes the characters after the last backslash up to the 79th of the full name, which is the
  // beginning of KELMAR.DAT that a cut path would still hold.
  const std::string cut = full.substr(full.rfind('\\') + 1, 79 - (full.rfind('\\') + 1));
  WriteHostFile(drives_.Path('C', deep + "/KELMAR.DAT"), DataFile().Flag('A', 1).Bytes());
  WriteHostFile(drives_.Path('C', deep + "/" + cut), "a user's text");

  LoadOptionStore();
  EXPECT_EQ(DataFileName, full);
  EXPECT_EQ(OptionOf('A').flag, 1);
  OptionOf('B').flag = 1;
  SaveOptionStore();
  EXPECT_EQ(LastIoCode, 0);
  EXPECT_EQ(ReadHostFile(drives_.Path('C', deep + "/KELMAR.DAT"))[DataFile::OptionAt('B')], 1);
  EXPECT_EQ(ReadHostFile(drives_.Path('C', deep + "/" + cut)), "a user's text");
  // Just the data file and its sibling: the save leaves no working copy in the folder.
  EXPECT_EQ(ListHostFolder(drives_.Path('C', deep)).size(), 2u);
}

TEST_F(OptionStoreTest, NoDataFileStartsEmptyAndCreatesOneHere) {
  drives_ = MapTempDrives("C", "WORK", "C:\\");
  LoadOptionStore();
  // With nothing found the name has no drive or folder, so the save goes to the current directory,
  // here C:\WORK.
  EXPECT_EQ(DataFileName, "KELMAR.DAT");
  EXPECT_EQ(Image(), DataFile().Bytes());
  // DOS file times count in steps of two seconds, so a file made in an odd second may read as
  // slightly older than this moment. The check below allows for that.
  const long long before = std::time(nullptr);
  SaveOptionStore();
  const std::string path = drives_.Path('C', "WORK/KELMAR.DAT");
  EXPECT_EQ(ReadHostFile(path), DataFile().Bytes());
  EXPECT_GE(HostModificationTime(path), before - 2);  // a new file has the time it was made
}

TEST_F(OptionStoreTest, SavedFileKeepsItsDateAndTime) {
  drives_ = MapTempDrives("C");
  const std::string path = drives_.Path('C', "KELMAR.DAT");
  WriteHostFile(path, DataFile().Bytes());
  // The seconds are even, so the stamp survives the two-second steps of a DOS file time and can be
  // compared exactly.
  const long long stamp = LocalTime(2001, 2, 3, 4, 5, 6);
  SetHostModificationTime(path, stamp);

  LoadOptionStore();
  EXPECT_NE(DataFileTime, 0u);
  OptionOf('Z').flag = 1;
  SaveOptionStore();
  SaveOptionStore();  // however often it is saved
  EXPECT_EQ(HostModificationTime(path), stamp);
  EXPECT_EQ(ReadHostFile(path)[DataFile::OptionAt('Z')], 1);
}

// Whether the data file is still what the load read, for every way another
// run (or a user) can have left it.
TEST_F(OptionStoreTest, AChangeSinceTheLoadIsToldFromTheBytesAndTheFilesBeing) {
  struct ChangeCase {
    const char* what;
    bool thereAtLoad;
    std::size_t size;  // of the file at the load
    // This is a plain function pointer, so the lambdas in the table can capture nothing and work
    // from the path alone.
    void (*change)(const std::string& path);
    bool changed;
  };
  // The answer depends on whether the file exists and on its first 1302 bytes, not on its time.
  // Where no file is there at the load, size is not used.
  const ChangeCase cases[] = {
      {"left alone", true, DataFile::Size, [](const std::string&) {}, false},
      {"the same bytes written again", true, DataFile::Size,
       [](const std::string& path) { WriteHostFile(path, PatternedDataFile()); }, false},
      {"only its time changed", true, DataFile::Size,
       [](const std::string& path) { SetHostModificationTime(path, 1000000000); }, false},
      {"one byte changed", true, DataFile::Size,
       [](const std::string& path) {
         std::string bytes = PatternedDataFile();
         // Flips one bit in the very last byte, which a comparison that stopped early would miss.
         bytes.back() = static_cast<char>(bytes.back() ^ 1);
         WriteHostFile(path, bytes);
       },
       true},
      {"a short file grown to a whole one", true, DataFile::OptionsSize,
       [](const std::string& path) { WriteHostFile(path, PatternedDataFile(DataFile::Size)); },
       true},
      {"bytes after the 1302nd added", true, DataFile::Size,
       [](const std::string& path) { WriteHostFile(path, PatternedDataFile(1400)); }, false},
      {"removed", true, DataFile::Size, [](const std::string& path) { std::remove(path.c_str()); },
       true},
      {"none there, and none made", false, 0, [](const std::string&) {}, false},
      {"none there, and one made", false, 0,
       [](const std::string& path) { WriteHostFile(path, DataFile().Bytes()); }, true},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    drives_ = MapTempDrives("C", "WORK", "C:\\");
    Reset();
    const std::string path = drives_.Path('C', "WORK/KELMAR.DAT");
    if (c.thereAtLoad) WriteHostFile(path, PatternedDataFile(c.size));
    LoadOptionStore();
    EXPECT_EQ(DataFileFound, c.thereAtLoad);
    EXPECT_FALSE(DataFileLoadFailed);
    // The change comes after the load and before any save, so the comparison is with what the load
    // read.
    c.change(path);
    EXPECT_EQ(DataFileChangedSinceLoad(), c.changed);
    RemoveTempDrives(drives_);
  }
  drives_ = MapTempDrives("C");
}

// A data file made after a load that found none has no date of its own:
// the save gives it the time of the save, not the empty packed date 0.
TEST_F(OptionStoreTest, AFileMadeAfterTheLoadGetsTheTimeOfTheSave) {
  drives_ = MapTempDrives("C");
  LoadOptionStore();
  EXPECT_FALSE(DataFileTimeRead);
  const std::string path = drives_.Path('C', "KELMAR.DAT");
  WriteHostFile(path, DataFile::EveryByte(1).Bytes());
  // An old date on the new file shows that the save does not take over the date it finds there.
  SetHostModificationTime(path, LocalTime(2001, 2, 3, 4, 5, 6));
  const long long before = std::time(nullptr);
  EXPECT_TRUE(SaveOptionStore());
  EXPECT_FALSE(DataFileMade);  // it was there at the save
  // The save replaces the other contents with the store, empty since the load, without asking.
  // DataFileChangedSinceLoad is the call that tells of such a change.
  EXPECT_EQ(ReadHostFile(path), DataFile().Bytes());
  EXPECT_GE(HostModificationTime(path), before - 2);
}

// A folder where the data file belongs: a failed load that names it (the
// save would fail on it), not a missing data file.
TEST_F(OptionStoreTest, AFolderNamedLikeTheDataFileIsAFailedLoad) {
  drives_ = MapTempDrives("C", "WORK", "C:\\");
  MakeHostFolder(drives_.Path('C', "WORK/KELMAR.DAT"));
  testing::internal::CaptureStderr();
  LoadOptionStore();
  const std::string report = testing::internal::GetCapturedStderr();
  // Found means that something has the name, even if it cannot be read; DataFileLoadFailed tells
  // the two situations apart.
  EXPECT_TRUE(DataFileFound);
  EXPECT_TRUE(DataFileLoadFailed);
  EXPECT_EQ(DataFileName, "C:\\WORK\\KELMAR.DAT");
  EXPECT_NE(report.find("quentaro: Path: C:\\WORK\\\n"), std::string::npos) << report;
  EXPECT_EQ(Image(), DataFile().Bytes());

  // A real file further along the search still wins over the folder.
  WriteHostFile(drives_.Path('C', "KELMAR.DAT"), PatternedDataFile());
  // A later load that succeeds also clears the failure flag of the one before.
  LoadOptionStore();
  EXPECT_FALSE(DataFileLoadFailed);
  EXPECT_EQ(DataFileName, "C:\\KELMAR.DAT");
}

TEST_F(OptionStoreTest, PathIsCutAfterEightyCharacters) {
  // The first entry fills the 80 characters, so the directory after it is
  // never searched.
  const std::string filler = "C:\\" + std::string(74, 'X');  // 77 characters
  // The filler and the semicolon take 78 characters, so only "D:" is left of the second entry.
  // That leads to D:KELMAR.DAT, which does not exist.
  drives_ = MapTempDrives("CD", "", filler + ";D:\\FOUND");
  MakeHostFolder(drives_.Path('D', "FOUND"));
  WriteHostFile(drives_.Path('D', "FOUND/KELMAR.DAT"), DataFile::EveryByte(1).Bytes());
  LoadOptionStore();
  EXPECT_EQ(DataFileName, "KELMAR.DAT");

  RemoveTempDrives(drives_);
  // The same file behind a short first entry is found, so the miss above comes from the length
  // alone.
  drives_ = MapTempDrives("CD", "", "C:\\SHORT;D:\\FOUND");
  MakeHostFolder(drives_.Path('D', "FOUND"));
  WriteHostFile(drives_.Path('D', "FOUND/KELMAR.DAT"), DataFile::EveryByte(1).Bytes());
  LoadOptionStore();
  EXPECT_EQ(DataFileName, "D:\\FOUND\\KELMAR.DAT");
}

TEST_F(OptionStoreTest, PathKeepsItsEightiethCharacterAndNotTheEightyFirst) {
  // "C:\XX..X;D:\FOUND" with the filler chosen so that the last folder ends
  // at the 80th character, then at the 81st.
  for (const bool fits : {true, false}) {
    // With 68 letters the filler has 71 characters, and ";D:\FOUND" adds 9 to make 80. With 69 the
    // last D is cut off, and D:\FOUN does not exist.
    const std::string filler = "C:\\" + std::string(fits ? 68 : 69, 'X');
    const std::string path = filler + ";D:\\FOUND";
    ASSERT_EQ(path.size(), fits ? 80u : 81u);
    drives_ = MapTempDrives("CD", "", path);
    MakeHostFolder(drives_.Path('D', "FOUND"));
    WriteHostFile(drives_.Path('D', "FOUND/KELMAR.DAT"), DataFile::EveryByte(1).Bytes());
    // Clears the name left by the first pass, so the second result can only come from its own
    // load.
    DataFileName = "";
    LoadOptionStore();
    EXPECT_EQ(DataFileName, fits ? "D:\\FOUND\\KELMAR.DAT" : "KELMAR.DAT") << path;
    if (fits) RemoveTempDrives(drives_);  // the fixture removes the last one
  }
}

TEST_F(OptionStoreTest, SearchFileBuildsCandidates) {
  drives_ = MapTempDrives("CD", "WORK");
  MakeHostFolder(drives_.Path('D', "A"));
  MakeHostFolder(drives_.Path('C', "SUB.DIR"));
  WriteHostFile(drives_.Path('D', "A/T.OPT"), "x");
  WriteHostFile(drives_.Path('C', "T2.OPT"), "x");
  WriteHostFile(drives_.Path('D', ".HIDDEN.OPT"), "x");

  // A backslash is put between folder and name unless the folder already ends in a backslash or a
  // colon: "D:\A" and "D:\A\" give the same result, and "D:" gives "D:.HIDDEN.OPT". The first
  // entry that holds the file wins, and an empty string means it was not found.
  EXPECT_EQ(SearchFile("T.OPT", "C:\\;D:\\A"), "D:\\A\\T.OPT");
  EXPECT_EQ(SearchFile("T.OPT", "D:\\A\\"), "D:\\A\\T.OPT");
  EXPECT_EQ(SearchFile("T2.OPT", "C:\\NOSUCH;"), "\\T2.OPT");  // a trailing ";": the root too
  EXPECT_EQ(SearchFile("T2.OPT", ";D:\\A"), "\\T2.OPT");       // empty entry: the root
  EXPECT_EQ(SearchFile("T2.OPT", "C:\\NOSUCH"), "");
  EXPECT_EQ(SearchFile("T2.OPT", ""), "");                      // an empty list has no entry at all
  EXPECT_EQ(SearchFile(".HIDDEN.OPT", "D:"), "D:.HIDDEN.OPT");  // hidden files count
  EXPECT_EQ(SearchFile("SUB.DIR", "C:\\"), "");                 // directories never do
}

TEST_F(OptionStoreTest, FileExistsSeesOrdinaryFilesOnly) {
  drives_ = MapTempDrives("C");
  WriteHostFile(drives_.Path('C', "PLAIN.DAT"), "x");
  WriteHostFile(drives_.Path('C', "LOCKED.DAT"), "x");
  // Mode 0444 makes the file read-only, which still counts as ordinary.
  chmod(drives_.Path('C', "LOCKED.DAT").c_str(), 0444);
  WriteHostFile(drives_.Path('C', ".SECRET"), "x");
  MakeHostFolder(drives_.Path('C', "FOLDER.DAT"));
  EXPECT_TRUE(FileExists("PLAIN.DAT"));
  EXPECT_TRUE(FileExists("plain.dat"));
  EXPECT_TRUE(FileExists("LOCKED.DAT"));
  // A name that starts with a dot counts as hidden. FileExists passes over such files, while
  // SearchFile finds them, so the two cannot stand in for each other.
  EXPECT_FALSE(FileExists(".SECRET"));
  EXPECT_FALSE(FileExists("FOLDER.DAT"));
  EXPECT_FALSE(FileExists("MISSING.DAT"));
}

}  // namespace
}  // namespace quentaro
