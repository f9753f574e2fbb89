/*
 * Checks the lookup of switches in CommandTail, the global that both functions search. Each test
 * assigns it before asking, so no test depends on what another left there.
 */
#include "services/switches.h"

#include <gtest/gtest.h>

namespace quentaro {
namespace {

struct SwitchCase {
  const char* tail;
  const char* name;
  bool present;
};

// GoogleTest prints a failing parameter with this operator; it must stay in the namespace of
// SwitchCase to be found.
std::ostream& operator<<(std::ostream& out, const SwitchCase& c) {
  return out << "'" << c.tail << "'"
             << " " << c.name;
}

class SwitchPresentTest : public testing::TestWithParam<SwitchCase> {};

// The match is a plain substring search, so "/A" is also found in "/ALL" and in "X/A".
TEST_P(SwitchPresentTest, MatchesAnywhereIgnoringCase) {
  CommandTail = GetParam().tail;
  EXPECT_EQ(SwitchPresent(GetParam().name), GetParam().present) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchPresentTest,
    testing::Values(SwitchCase{" /a", "/A", true}, SwitchCase{" /AB", "/A", true},
                    SwitchCase{" /ALL", "/A", true}, SwitchCase{" X/A", "/A", true},
                    SwitchCase{" /R+", "/R", true}, SwitchCase{" /r-", "/R", true},
                    SwitchCase{" /RESET", "R", true},  // "/" is put in front
                    SwitchCase{" A+ B-", "/A", false}, SwitchCase{"", "/BW", false},
                    SwitchCase{" /bw", "bw", true}, SwitchCase{" /NO", "/NOS", false}));

// With neither sign after the name, the caller's default decides, even when the bare switch is
// present.
TEST(SwitchStateTest, MinusWinsOverPlus) {
  CommandTail = " /R";
  EXPECT_FALSE(SwitchState("/R", false));
  EXPECT_TRUE(SwitchState("/R", true));
  CommandTail = " /R+";
  EXPECT_TRUE(SwitchState("/R", false));
  CommandTail = " /R+ /R-";
  EXPECT_FALSE(SwitchState("/R", true));
  CommandTail = " /r-";
  EXPECT_FALSE(SwitchState("/R", true));
}

TEST(SwitchStateTest, NameIsCutToTenCharacters) {
  // Only "/ABCDEFGHI" of the name counts, so the test is for "/ABCDEFGHI+".
  CommandTail = " /ABCDEFGHI+";
  EXPECT_TRUE(SwitchState("/ABCDEFGHIJKLMN", false));
  // The full name in the tail does not match: "J" follows "/ABCDEFGHI" where "+" is expected, so
  // the default false comes back.
  CommandTail = " /ABCDEFGHIJKLMN+";
  EXPECT_FALSE(SwitchState("/ABCDEFGHIJKLMN", false));
}

}  // namespace
}  // namespace quentaro
