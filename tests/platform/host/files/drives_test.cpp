#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using DrivesTest = testing_support::TempDrivesTest;

TEST_F(DrivesTest, CurrentDriveIsTheDeepestRootHoldingTheHostDirectory) {
  struct Case {
    std::string cwd;
    std::string expected;
  };
  const Case cases[] = {
      {"c", "C:\\"},
      {"c/Util", "C:\\UTIL"},
      {"c/Util/deeper", "C:\\UTIL\\DEEPER"},
      {"c/games", "E:\\"},  // E: lies inside C: and is deeper
      {"c/games/doom", "E:\\DOOM"},
      {"d", "D:\\"},
  };
  for (const Case& c : cases) {
    MapDrives("C=c;D=d;E=c/games", c.cwd);
    EXPECT_EQ(CurrentDosDirectory(), c.expected) << c.cwd;
  }
}

// Roots that share a prefix (/srv/dos/c and /srv/dos/c2): a folder lies in
// a root only from a "/" on, so c2 is never inside c, with or without a
// drive of its own.
TEST_F(DrivesTest, ARootHoldsOnlyWhatIsBelowItsOwnName) {
  struct Case {
    std::string drives;
    std::string cwd;
    std::string expected;  // "" : on no drive
  };
  const Case cases[] = {
      {"C=c;G=c2", "c2", "G:\\"},
      {"C=c;G=c2", "c2/util", "G:\\UTIL"},
      {"G=c2;C=c", "c/util", "C:\\UTIL"},
      {"C=c", "c2", ""},
      {"C=c", "c2/util", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drives + " in " + c.cwd);
    std::string errorText;
    EXPECT_EQ(MapDrives(c.drives, c.cwd, errorText), !c.expected.empty()) << errorText;
    if (!c.expected.empty()) {
      EXPECT_EQ(CurrentDosDirectory(), c.expected);
    }
  }
  MapDrives("C=c", "c");
  EXPECT_EQ(DosPathOfHostDirectory(Host("c2/util")), "");
}

TEST_F(DrivesTest, HostDirectoryOnNoDriveIsRefusedNamingTheVariable) {
  std::string errorText;
  EXPECT_FALSE(MapDrives("C=c;D=d", "elsewhere", errorText));
  EXPECT_NE(errorText.find("QUENTARO_DRIVES"), std::string::npos) << errorText;

  errorText.clear();
  EXPECT_FALSE(MapDrives("C=c;Dd", "c", errorText));
  EXPECT_NE(errorText.find("QUENTARO_DRIVES"), std::string::npos) << errorText;
}

// An empty value counts as unset.
TEST_F(DrivesTest, WithoutTheVariableDriveCIsTheHostDirectory) {
  for (const bool set : {false, true}) {
    MakeDirectory("work");
    ASSERT_EQ(chdir(Host("work").c_str()), 0);
    if (set) {
      setenv("QUENTARO_DRIVES", "", 1);
    } else {
      unsetenv("QUENTARO_DRIVES");
    }
    std::string errorText;
    ASSERT_TRUE(InitDrives(errorText)) << errorText << (set ? " (empty)" : " (unset)");
    EXPECT_EQ(errorText, "") << set;
    EXPECT_EQ(CurrentDosDirectory(), "C:\\") << set;
    EXPECT_EQ(HostPathOf("kelmar.dat"), Host("work/KELMAR.DAT")) << set;
    EXPECT_EQ(HostPathOf("\\"), Host("work")) << set;
    EXPECT_EQ(HostPathOf("D:X"), "") << set;
  }
}

// A later entry for a letter replaces an earlier one, whatever the case of
// its letter: the earlier folder is then on no drive.
TEST_F(DrivesTest, ALaterEntryForALetterWins) {
  struct Case {
    const char* drives;
    const char* cwd;
    const char* current;  // the current directory; "" when it is on no drive
    const char* cFile;    // where C:\X is, below the temporary folder
  };
  const Case cases[] = {
      {"C=c;C=d", "d", "C:\\", "d/X"},  {"C=c;C=d", "d/sub", "C:\\SUB", "d/X"},
      {"c=c;C=d", "d", "C:\\", "d/X"},  {"C=c;D=e;c=d", "d", "C:\\", "d/X"},
      {"C=d;C=c", "c", "C:\\", "c/X"},  {"C=c;C=d", "c", "", ""},
      {"C=c;D=e;c=d", "c/sub", "", ""},
  };
  for (const Case& c : cases) {
    std::string errorText;
    const bool mapped = MapDrives(c.drives, c.cwd, errorText);
    const std::string name = std::string(c.drives) + " in " + c.cwd;
    if (*c.current == '\0') {
      EXPECT_FALSE(mapped) << name;
      EXPECT_NE(errorText.find("on none of the drives"), std::string::npos) << name << errorText;
      continue;
    }
    ASSERT_TRUE(mapped) << name << ": " << errorText;
    EXPECT_EQ(CurrentDosDirectory(), c.current) << name;
    EXPECT_EQ(HostPathOf("C:\\X"), Host(c.cFile)) << name;
  }
}

TEST_F(DrivesTest, LowerCaseLettersAndEmptyEntriesAreAccepted) {
  MapDrives("c=c;;d=d", "d/sub");
  EXPECT_EQ(CurrentDosDirectory(), "D:\\SUB");
  EXPECT_EQ(HostPathOf("C:\\X"), Host("c/X"));
}

// The drive map as --where shows it: the letters in order, each with its
// kind and folder in one field, and where the map came from; a drive whose
// root is the host's root is "/".
TEST_F(DrivesTest, TheDriveMapNamesEachDriveAndWhereTheMapCameFrom) {
  MapDrives("E=e;C=c;D=d;e=d", "c");
  DriveMap map = CurrentDriveMap();
  EXPECT_EQ(map.origin, "QUENTARO_DRIVES");
  ASSERT_EQ(map.drives.size(), 3u);
  const char letters[] = {'C', 'D', 'E'};
  const std::string folders[] = {Host("c"), Host("d"), Host("d")};
  for (std::size_t i = 0; i < map.drives.size(); ++i) {
    EXPECT_EQ(map.drives[i].letter, letters[i]);
    EXPECT_EQ(map.drives[i].source, "folder " + folders[i]);
  }

  setenv("QUENTARO_DRIVES", ("C=" + Host("c") + ";R=/").c_str(), 1);
  std::string errorText;
  ASSERT_TRUE(InitDrives(errorText)) << errorText;
  map = CurrentDriveMap();
  ASSERT_EQ(map.drives.size(), 2u);
  EXPECT_EQ(map.drives[1].source, "folder /");

  unsetenv("QUENTARO_DRIVES");
  ASSERT_TRUE(InitDrives(errorText)) << errorText;
  map = CurrentDriveMap();
  EXPECT_EQ(map.origin, "the default: C: is the current directory");
  ASSERT_EQ(map.drives.size(), 1u);
  EXPECT_EQ(map.drives[0].letter, 'C');
  EXPECT_EQ(map.drives[0].source, "folder " + Host("c"));
}

class DosNamesTest : public testing_support::TempDrivesTest {
 protected:
  void SetUp() override {
    TempDrivesTest::SetUp();
    WriteHostFile("c/Util/Kelmar.Dat", "k");
    WriteHostFile("c/Root.txt", "r");
    WriteHostFile("c/Util/same.txt", "lower");
    WriteHostFile("c/Util/Same.txt", "mixed");
    WriteHostFile("d/Stick/Data.bin", "d");
    WriteHostFile("outside/Secret.txt", "s");
    ASSERT_EQ(symlink(Host("outside").c_str(), Host("c/Util/link").c_str()), 0);
    MapDrives("C=c;D=d", "c/Util");
  }
};

TEST_F(DosNamesTest, NamesResolveToHostPaths) {
  struct Case {
    const char* dosName;
    std::string host;  // below the temporary directory; "" for none
  };
  const Case cases[] = {
      {"KELMAR.DAT", "c/Util/Kelmar.Dat"},
      {"kelmar.dat", "c/Util/Kelmar.Dat"},
      {"C:\\UTIL\\KELMAR.DAT", "c/Util/Kelmar.Dat"},
      {"c:/util/kelmar.dat", "c/Util/Kelmar.Dat"},
      {"\\Util\\Kelmar.Dat", "c/Util/Kelmar.Dat"},
      {"C:KELMAR.DAT", "c/Util/Kelmar.Dat"},  // the drive's current directory
      {".\\KELMAR.DAT", "c/Util/Kelmar.Dat"},
      {"D:STICK\\DATA.BIN", "d/Stick/Data.bin"},  // other drives start at their root
      {"D:\\Stick\\..\\..\\..\\Stick\\Data.Bin", "d/Stick/Data.bin"},
      {"..\\ROOT.TXT", "c/Root.txt"},
      {"..\\..\\..\\ROOT.TXT", "c/Root.txt"},  // ".." stops at the root
      {"\\..\\ROOT.TXT", "c/Root.txt"},
      {"same.txt", "c/Util/same.txt"},  // an exact match first
      {"Same.txt", "c/Util/Same.txt"},
      {"SAME.TXT", "c/Util/Same.txt"},  // else the first in byte order
      {"new.dat", "c/Util/NEW.DAT"},
      {"newdir\\file.x", "c/Util/NEWDIR/FILE.X"},
      {"LINK\\SECRET.TXT", "c/Util/link/Secret.txt"},  // a link leads where it leads
      {"LINK\\..\\..\\ROOT.TXT", "c/Root.txt"},        // but the text never leaves C:
      {"C:\\", "c"},
      {"C:\\UTIL\\", "c/Util"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPathOf(c.dosName), Host(c.host)) << c.dosName;
  }
  EXPECT_EQ(HostPathOf("Q:\\X"), "");
}

TEST_F(DosNamesTest, FullDosPathsAreUpperCaseFromTheRoot) {
  struct Case {
    const char* dosName;
    const char* full;
  };
  const Case cases[] = {
      {"kelmar.dat", "C:\\UTIL\\KELMAR.DAT"},
      {"C:kelmar.dat", "C:\\UTIL\\KELMAR.DAT"},
      {"..\\x.opt", "C:\\X.OPT"},
      {"..\\..\\..", "C:\\"},
      {"\\a/b\\.\\..\\c", "C:\\A\\C"},
      {"d:x\\y", "D:\\X\\Y"},
      {"q:x", "Q:\\X"},
      {"", "C:\\UTIL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FullDosPath(c.dosName), c.full) << c.dosName;
  }
}

TEST_F(DosNamesTest, HostDirectoriesGetTheirDosPath) {
  EXPECT_EQ(DosPathOfHostDirectory(Host("c/Util")), "C:\\UTIL");
  EXPECT_EQ(DosPathOfHostDirectory(Host("c/Util/")), "C:\\UTIL");
  EXPECT_EQ(DosPathOfHostDirectory(Host("d")), "D:\\");
  EXPECT_EQ(DosPathOfHostDirectory(Host("d/Stick/../Stick/none")), "D:\\STICK\\NONE");
  EXPECT_EQ(DosPathOfHostDirectory("."), "C:\\UTIL");  // relative to the host directory
  EXPECT_EQ(DosPathOfHostDirectory(Host("outside")), "");
  EXPECT_EQ(DosPathOfHostDirectory(Host("c/Util/link")), "");  // it really is outside
  EXPECT_EQ(DosPathOfHostDirectory(""), "");
}

// Folders whose names differ only in case: the upper-case full path of a
// file that was found must lead back to that file, not to its twin.
TEST_F(DrivesTest, FoundPathsResolveBackToTheSameTwin) {
  WriteHostFile("c/sub/KELMAR.DAT", "here");
  MakeDirectory("c/Sub");
  MakeDirectory("c/SUB");  // even an exact match of the upper-case form loses
  WriteHostFile("c/tools/X.OPT", "lower");
  WriteHostFile("c/Tools/X.OPT", "mixed");
  WriteHostFile("c/TOOLS/X.OPT", "upper");
  MapDrives("C=c", "c/sub");

  // On the current directory's path.
  EXPECT_EQ(HostPathOf(FullDosPath("KELMAR.DAT")), Host("c/sub/KELMAR.DAT"));
  EXPECT_EQ(HostPathOf("C:\\SUB\\KELMAR.DAT"), Host("c/sub/KELMAR.DAT"));
  EXPECT_EQ(HostPathOf("\\SUB\\NEW.DAT"), Host("c/sub/NEW.DAT"));
  EXPECT_EQ(HostPathOf("\\Sub\\NEW.DAT"), Host("c/Sub/NEW.DAT"));  // typed so: exact

  // Found once in this run: the same twin from then on.
  EXPECT_EQ(HostPathOf("C:\\Tools\\X.OPT"), Host("c/Tools/X.OPT"));
  EXPECT_EQ(HostPathOf(FullDosPath("C:\\Tools\\X.OPT")), Host("c/Tools/X.OPT"));
  EXPECT_EQ(HostPathOf("C:\\TOOLS\\X.OPT"), Host("c/Tools/X.OPT"));

  // A twin that went away is looked up afresh.
  testing_support::RemoveHostFolder(Host("c/Tools"));
  EXPECT_EQ(HostPathOf("C:\\TOOLS\\X.OPT"), Host("c/TOOLS/X.OPT"));

  // A new run starts without memory.
  MapDrives("C=c", "c");
  EXPECT_EQ(HostPathOf("C:\\SUB\\KELMAR.DAT"), Host("c/SUB/KELMAR.DAT"));
}

}  // namespace
}  // namespace quentaro::platform
