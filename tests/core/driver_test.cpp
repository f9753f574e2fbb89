#include "core/driver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/option_store.h"
#include "services/switches.h"
#include "support/editor_support.h"

namespace quentaro {
namespace {

// Options: A on, B off, C on; set 3 has only Z on.
void PrepareStore() {
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  OptionOf('A').flag = 1;
  OptionOf('C').flag = 1;
  SetOf('3').flags['Z' - 'A'] = 1;
  SetOf('0').flags['B' - 'A'] = 1;
  SetOf('1').flags['Y' - 'A'] = 1;
}

using fake::OnLetters;

struct ArgumentsCase {
  const char* tail;
  const char* onAfter;
};

std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) {
  return out << "'" << c.tail << "'";
}

class RunCommandLineTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(RunCommandLineTest, AppliesArgumentsInOrder) {
  PrepareStore();
  CommandTail = GetParam().tail;
  RunAborted = true;
  RunCommandLine();
  EXPECT_FALSE(RunAborted);
  EXPECT_EQ(OnLetters(), GetParam().onAfter) << GetParam().tail;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunCommandLineTest,
    testing::Values(ArgumentsCase{" B+", "ABC"}, ArgumentsCase{" c-", "A"},
                    ArgumentsCase{" A*", "C"}, ArgumentsCase{" A", "C"},      // alone: toggles
                    ArgumentsCase{" B*", "ABC"}, ArgumentsCase{" AB", "AC"},  // ignored
                    ArgumentsCase{" A+++", "AC"}, ArgumentsCase{" /L3", "Z"},
                    ArgumentsCase{" /L", "B"}, ArgumentsCase{" /Lx", "B"},
                    ArgumentsCase{" /L0", "B"}, ArgumentsCase{" /L12", "Y"},
                    ArgumentsCase{" /l3", "Z"}, ArgumentsCase{" /C", ""},
                    ArgumentsCase{" /C A+ B+", "AB"}, ArgumentsCase{" /BW /R /NOS", "AC"},
                    ArgumentsCase{" 1+ ? - /", "AC"},
                    ArgumentsCase{"\tB+\x01\x02"
                                  "c-  ",
                                  "AB"},  // control codes separate
                    ArgumentsCase{"", "AC"}));

TEST(RunCommandLineSetsTest, SaveStoresFlagsButNotTheName) {
  PrepareStore();
  SetOf('2').name = "Games";
  CommandTail = " /C A+ /S2";
  RunCommandLine();
  EXPECT_EQ(SetOf('2').name.Str(), "Games");
  for (int i = 0; i < OptionCount; ++i) EXPECT_EQ(SetOf('2').flags[i], i == 0 ? 1 : 0);

  CommandTail = " /S";  // set 0
  OptionOf('Q').flag = 1;
  RunCommandLine();
  EXPECT_EQ(SetOf('0').flags['Q' - 'A'], 1);
  EXPECT_EQ(SetOf('0').flags['B' - 'A'], 0);
}

TEST(ArgumentsTest, WordsAreSeparatedByCodesUpTo32) {
  CommandTail = "  one\ttwo \"three four\"";
  EXPECT_EQ(ArgumentCount(), 4);  // quotes have no meaning
  EXPECT_EQ(Argument(1), "one");
  EXPECT_EQ(Argument(3), "\"three");
  EXPECT_EQ(Argument(4), "four\"");
  EXPECT_EQ(Argument(5), "");
  CommandTail = "";
  EXPECT_EQ(ArgumentCount(), 0);
}

TEST(InformationRequestTest, OnlyAloneOnTheLine) {
  const char* help[] = {"quentaro", "--help"};
  const char* shortHelp[] = {"quentaro", "-h"};
  const char* dosHelp[] = {"quentaro", "/?"};
  const char* version[] = {"quentaro", "--version"};
  const char* withMore[] = {"quentaro", "--help", "A+"};
  const char* option[] = {"quentaro", "A+"};
  EXPECT_NE(InformationRequestText(2, help).find("Usage: quentaro"), std::string::npos);
  EXPECT_EQ(InformationRequestText(2, shortHelp), InformationRequestText(2, help));
  EXPECT_EQ(InformationRequestText(2, dosHelp), InformationRequestText(2, help));
  EXPECT_EQ(InformationRequestText(2, version), "quentaro " QUENTARO_VERSION "\n");
  EXPECT_EQ(InformationRequestText(3, withMore), "");
  EXPECT_EQ(InformationRequestText(2, option), "");
}

}  // namespace
}  // namespace quentaro
