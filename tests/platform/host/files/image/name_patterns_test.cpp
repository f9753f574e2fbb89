// The patterns through which one mtools run finds several names: each of
// the names matches in any case, a position where a name holds a character
// that is no plain one inside "[...]" matches any character, and what
// differs in the leading positions does not match.
#include "platform/host/files/image/name_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quentaro::platform {
namespace {

TEST(NamePatternsTest, APatternMatchesItsNamesAndWhatSharesTheirLeadingCharacters) {
  const NamePattern pattern = PatternOf({"KELMAR.DAT", "CONFIG.SYS", "AUTOEXEC.BAT"});
  EXPECT_EQ(PatternText(pattern), "[KCA][EOU][LNT][MFO][AIE][RGX][.E][DSC][AY.][TSB]*");
  struct Case {
    const char* name;
    bool matches;
  };
  for (const Case& c :
       {Case{"KELMAR.DAT", true}, Case{"kelmar.dat", true}, Case{"Autoexec.bat", true},
        Case{"CONFIG.SYS.TXT", true}, Case{"CONFIG.SAT", true}, Case{"KELMAR.DA", false},
        Case{"COMMAND.COM", false}, Case{"_ONFIG.SYS", false}}) {
    EXPECT_EQ(PatternMatches(pattern, c.name), c.matches) << c.name;
  }
  // "_" stands for characters the listing cannot show, "-" and "!" would
  // mean a range or the opposite inside "[...]": any character there.
  const NamePattern marks = PatternOf({"_A", "-B", "!C"});
  EXPECT_EQ(PatternText(marks), "?[ABC]*");
  EXPECT_TRUE(PatternMatches(marks, "xc"));
  EXPECT_FALSE(PatternMatches(marks, "xD"));

  for (const char* name : {"KELMAR.DAT", "~Q000001.TMP", "A-B_C!.{}"}) {
    EXPECT_TRUE(PatternCanFind(name)) << name;
  }
  for (const char* name : {"", "LONG NAME.TXT", "A*.TXT", "A?", "[A].TXT", "\xc3\x89.TXT"}) {
    EXPECT_FALSE(PatternCanFind(name)) << name;
  }
}

}  // namespace
}  // namespace quentaro::platform
