/*
 * Checks how template lines become start-up files, from a single condition up to files on a drive.
 * The first tests call DecideLine and EvaluateCondition on strings alone. The GeneratorTest
 * fixture maps temporary folders as drives, writes a template, sets the options and reads back
 * what GenerateConfigFile made. Further tests cover where a template is found, where its output
 * goes, and what happens to an old start-up file when the generation fails. Options live in the
 * global OptionStore, so each test sets them before it generates.
 */
#include "core/generator.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "core/option_store.h"
#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using namespace testing_support;

// Clears the whole store, sets and descriptions included, so nothing is carried over from an
// earlier test. Letters must be capitals from A to Z; an empty string leaves every option off.
void SetOptions(const std::string& onLetters) {
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  for (char letter : onLetters) OptionOf(letter).flag = 1;
}

// The names cross over with those of LineDecision: kept is compared with its written flag, and
// written with its text.
struct ConditionCase {
  const char* line;
  bool kept;
  const char* written;
};

// Lets GoogleTest print the template line as the parameter in its messages.
std::ostream& operator<<(std::ostream& out, const ConditionCase& c) {
  return out << c.line;
}

class DecideLineTest : public testing::TestWithParam<ConditionCase> {};

// Options A and C are on, B is off.
TEST_P(DecideLineTest, FoldsTermsLeftToRight) {
  SetOptions("AC");
  const LineDecision decision = DecideLine(GetParam().line, CurrentOptionStates());
  EXPECT_EQ(decision.written, GetParam().kept) << GetParam().line;
  EXPECT_EQ(decision.text, GetParam().written);
}

// The text after the condition is expected for dropped lines too, since DecideLine reports what it
// would have written. Folding begins with false, so "B|A&c" goes false, or A gives true, and not C
// gives false. In "AB" one letter that is on is enough, without an operator between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecideLineTest,
    testing::Values(ConditionCase{"A X", true, "X"}, ConditionCase{"a X", false, "X"},
                    ConditionCase{"b X", true, "X"}, ConditionCase{"B X", false, "X"},
                    ConditionCase{"AB X", true, "X"}, ConditionCase{"A|B X", true, "X"},
                    ConditionCase{"A&B X", false, "X"}, ConditionCase{"A&b X", true, "X"},
                    ConditionCase{"B|A&C X", true, "X"},   // (B or A) and C
                    ConditionCase{"B|A&c X", false, "X"},  // (B or A) and not C
                    ConditionCase{"A&B|C X", true, "X"},   // (A and B) or C
                    ConditionCase{"|&A X", false, "X"},    // "|&" is "&": false and A
                    ConditionCase{"&A X", false, "X"},     // false AND anything
                    ConditionCase{"A  two blanks", true, "two blanks"},
                    ConditionCase{"A   ", false, ""},      // nothing left to write
                    ConditionCase{"FILES=30", false, ""},  // no blank: prefix only
                    ConditionCase{"A1 X", false, "X"},     // malformed prefixes are false
                    ConditionCase{"A& X", false, "X"}, ConditionCase{"A|| X", false, "X"},
                    ConditionCase{"1 X", false, "X"}));

TEST(EvaluateConditionTest, TellsMalformedPrefixesApart) {
  // The braces set every state to false, and index 0 belongs to A.
  OptionStates states{};
  states[0] = true;  // A on
  struct Case {
    const char* prefix;
    bool holds;
    bool wellFormed;
  };
  for (const Case& c :
       {Case{"A", true, true}, Case{"a", false, true}, Case{"&A", false, true},
        Case{"A1", false, false}, Case{"A&", false, false}, Case{"A||B", false, false},
        Case{"&|A", false, false}, Case{"DEVICE=C:\\X", false, false}}) {
    // Starts as the opposite of the expected value, so the test fails if EvaluateCondition leaves
    // it unset. The flag is needed because the result alone is false both for "a", a proper
    // condition that does not hold, and for "A1", which is no condition.
    bool wellFormed = !c.wellFormed;
    EXPECT_EQ(EvaluateCondition(c.prefix, states, &wellFormed), c.holds) << c.prefix;
    EXPECT_EQ(wellFormed, c.wellFormed) << c.prefix;
  }
}

TEST(DecideLineTest, CutTabsAndTheBatStop) {
  const OptionStates none{};
  // The cut comes first: a condition beyond character 128 is never seen.
  const LineDecision cut = DecideLine(std::string(128, 'a') + " X", none);
  EXPECT_FALSE(cut.written);
  // The cut counts the leading blank: 128 characters are kept, and 127 of them are text.
  const LineDecision longLine = DecideLine(" " + std::string(200, 'x'), none);
  EXPECT_EQ(longLine.text, std::string(127, 'x'));
  // A leading tab counts as a blank, so the condition is empty and the line is unconditional.
  EXPECT_EQ(DecideLine("\tCALL A.BAT", none).text, "CALL A.BAT");
  EXPECT_TRUE(DecideLine("\tCALL A.BAT", none).stops);
  // The stop looks for capitals only; a lower-case ".bat" lets the lines after it through.
  EXPECT_FALSE(DecideLine(" CALL a.bat", none).stops);
  EXPECT_FALSE(DecideLine("A CALL A.BAT", none).stops);  // not written, no stop
  // A is off, so the condition fails although b holds. Both blanks after it are skipped and
  // neither becomes part of the text.
  const LineDecision conditional = DecideLine("A&b  DEVICE=X.SYS", none);
  EXPECT_EQ(conditional.condition, "A&b");
  EXPECT_EQ(conditional.text, "DEVICE=X.SYS");  // what it would write, though it is not written
  EXPECT_FALSE(conditional.written);
  EXPECT_EQ(DecideLine(" ECHO", none).condition, "");
}

class GeneratorTest : public testing::Test {
 protected:
  void TearDown() override { RemoveTempDrives(drives_); }

  // Maps a new drive on each call and stores it in drives_. A test that calls this more than once
  // must remove the drives in between, because the next call overwrites the only record of them.
  std::string Generate(const std::string& templateText, const std::string& onLetters) {
    drives_ = MapTempDrives("C");
    WriteHostFile(drives_.Path('C', "CONFIG.OPT"), templateText);
    SetOptions(onLetters);
    GenerateConfigFile("CONFIG.SYS");
    return ReadHostFile(drives_.Path('C', "CONFIG.SYS"));
  }

  TempDrives drives_;
};

TEST_F(GeneratorTest, KeepsLinesWhoseConditionHolds) {
  // With A on and B off, the unconditional line, the A line and the b line are kept, while B and
  // A&B fail.
  EXPECT_EQ(
      Generate(" REM X\r\nA DEVICE=A.SYS\r\nb DEVICE=B.SYS\r\nB DEVICE=C.SYS\r\nA&B X\r\n", "A"),
      "REM X\r\nDEVICE=A.SYS\r\nDEVICE=B.SYS\r\n");
}

TEST_F(GeneratorTest, LineFormsOfTheTemplate) {
  struct TemplateCase {
    const char* name;
    std::string input;
    std::string output;
  };
  // In "A\tX\tY" the first tab ends the condition and the second is written as a blank. Whatever
  // ended a line in the template, it is written with CR and LF, and so is a last line that had no
  // end at all, such as " THREE" or the text before Ctrl+Z.
  const TemplateCase cases[] = {
      {"tab first is unconditional", "\tFILES=30\r\n", "FILES=30\r\n"},
      {"tabs become blanks", "A\tX\tY\r\n", "X Y\r\n"},
      {"no blank never writes", "FILES=30\r\n", ""},
      {"blank lines are dropped", "\r\n   \r\n \r\nA   \r\n", ""},
      {"trailing blanks stay", " X  \r\n", "X  \r\n"},
      {"lone LF and lone CR end lines", " ONE\n TWO\r THREE", "ONE\r\nTWO\r\nTHREE\r\n"},
      {"Ctrl+Z ends the input", " ONE\r\n TWO\x1A THREE\r\n", "ONE\r\nTWO\r\n"},
      {"upper .BAT stops", " A.BAT\r\n REM never\r\n", "A.BAT\r\n"},
      {"lower .bat does not", " a.bat\r\n REM never\r\n", "a.bat\r\nREM never\r\n"},
      {"a dropped .BAT line does not stop", "B CALL X.BAT\r\n REM yes\r\n", "REM yes\r\n"},
      {"bytes pass through", " \x80\xB3\xFF\r\n", "\x80\xB3\xFF\r\n"},
      {"empty template", "", ""},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Generate(c.input, "A"), c.output);
    RemoveTempDrives(drives_);
  }
  // The loop removed its last drives, so a new mapping is made for TearDown to remove.
  drives_ = MapTempDrives("C");
}

TEST_F(GeneratorTest, LongLinesAreCutAfter128Characters) {
  const std::string body(200, 'x');
  // NEXT has to follow directly: the characters beyond the cut are skipped up to the end of their
  // line and do not turn into a line of their own.
  const std::string out = Generate(" " + body + "\r\n NEXT\r\n", "");
  // The line buffer holds the leading blank and 127 more characters.
  EXPECT_EQ(out, std::string(127, 'x') + "\r\nNEXT\r\n");
}

TEST_F(GeneratorTest, ALineOf128CharactersIsWholeAndOneOf129IsCut) {
  struct Case {
    std::string line;    // as the template holds it, without its end
    std::string output;  // as it is written, without its end
  };
  // With a one-character prefix or a leading blank the sum is easy to follow: 1 + 126 + 1 = 128
  // still fits, and "A " + 126 is also 128. One more Y makes 129, and the Y is lost.
  const std::string x126(126, 'x');
  const Case cases[] = {
      {" " + x126 + "Y", x126 + "Y"},                        // 128: the last character stays
      {" " + x126 + "xY", x126 + "x"},                       // 129: the last character goes
      {"A " + x126, x126},                                   // 128 with a condition
      {"A " + x126 + "Y", x126},                             // 129 with a condition
      {" " + std::string(127, '.'), std::string(127, '.')},  // exactly full, nothing left over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.size());
    EXPECT_EQ(Generate(c.line + "\r\n NEXT\r\n", "A"), c.output + "\r\nNEXT\r\n");
    RemoveTempDrives(drives_);
  }
  drives_ = MapTempDrives("C");
}

TEST_F(GeneratorTest, OutputGoesToTheRootOfTheTemplatesDrive) {
  // The current folder is WORK and the search path names D:\UTIL, so a template found through the
  // path decides the drive of the output.
  drives_ = MapTempDrives("CD", "WORK", "D:\\UTIL");
  MakeHostFolder(drives_.Path('D', "UTIL"));
  WriteHostFile(drives_.Path('D', "UTIL/config.opt"), " FROM D\r\n");
  SetOptions("");
  GenerateConfigFile("CONFIG.SYS");
  EXPECT_EQ(ReadHostFile(drives_.Path('D', "CONFIG.SYS")), "FROM D\r\n");
  EXPECT_FALSE(HostFileExists(drives_.Path('C', "CONFIG.SYS")));

  // A template in the current directory wins.
  WriteHostFile(drives_.Path('C', "WORK/CONFIG.OPT"), " FROM C\r\n");
  // The template on D is still there; the output moves to C because the search tries the current
  // folder first.
  GenerateConfigFile("CONFIG.SYS");
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "CONFIG.SYS")), "FROM C\r\n");
}

TEST_F(GeneratorTest, OutputCarriesTheTemplatesTime) {
  drives_ = MapTempDrives("C");
  WriteHostFile(drives_.Path('C', "AUTOEXEC.OPT"), "");
  // 946684800 is midnight UTC on that day, and 3600 * 12 = 43200 seconds bring it to midday.
  const long long stamp = 946684800 + 3600 * 12;  // 2000-01-01, midday (UTC)
  SetHostModificationTime(drives_.Path('C', "AUTOEXEC.OPT"), stamp);
  SetOptions("");
  GenerateConfigFile("AUTOEXEC.BAT");
  // An empty template still produces a file, an empty one with the template's time. A missing
  // template produces none.
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "AUTOEXEC.BAT")), "");
  EXPECT_EQ(HostModificationTime(drives_.Path('C', "AUTOEXEC.BAT")), stamp);
}

TEST_F(GeneratorTest, MissingTemplateLeavesTheTargetAlone) {
  drives_ = MapTempDrives("C");
  WriteHostFile(drives_.Path('C', "autoexec.bat"), "OLD\r\n");
  SetOptions("");
  GenerateConfigFile("AUTOEXEC.BAT");
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "autoexec.bat")), "OLD\r\n");
  // The listing also shows that no empty or temporary file was left beside the old one.
  EXPECT_EQ(ListHostFolder(drives_.Drive('C')), std::vector<std::string>{"autoexec.bat"});
}

TEST_F(GeneratorTest, ExistingTargetIsReplacedUnderItsOwnName) {
  drives_ = MapTempDrives("C");
  WriteHostFile(drives_.Path('C', "config.sys"), "OLD\r\n");
  WriteHostFile(drives_.Path('C', "CONFIG.OPT"), " NEW\r\n");
  SetOptions("");
  GenerateConfigFile("CONFIG.SYS");
  // The host may tell upper and lower case apart, so a plain write to CONFIG.SYS could leave two
  // files. The listing proves that the existing config.sys was found and replaced.
  EXPECT_EQ(ListHostFolder(drives_.Drive('C')),
            (std::vector<std::string>{"CONFIG.OPT", "config.sys"}));
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "config.sys")), "NEW\r\n");
}

TEST_F(GeneratorTest, FreeDosFilesComeFromTheirOwnTemplates) {
  drives_ = MapTempDrives("CD", "WORK", "D:\\FDOS");
  MakeHostFolder(drives_.Path('D', "FDOS"));
  WriteHostFile(drives_.Path('D', "FDOS/FDCONFIG.OPT"), "A FILES=40\r\n");
  // The template has the target's name with the extension OPT, and it is found in lower case as
  // well.
  WriteHostFile(drives_.Path('D', "FDOS/fdauto.opt"), " SET DOSDIR=D:\\FDOS\r\n");
  SetOptions("A");
  GenerateConfigFile("FDCONFIG.SYS");
  GenerateConfigFile("FDAUTO.BAT");
  EXPECT_EQ(ReadHostFile(drives_.Path('D', "FDCONFIG.SYS")), "FILES=40\r\n");
  EXPECT_EQ(ReadHostFile(drives_.Path('D', "FDAUTO.BAT")), "SET DOSDIR=D:\\FDOS\r\n");
}

TEST_F(GeneratorTest, InMemoryGenerationWritesNothing) {
  drives_ = MapTempDrives("C");
  WriteHostFile(drives_.Path('C', "CONFIG.OPT"), "A ON\r\na OFF\r\n CALL X.BAT\r\n GONE\r\n");
  SetOptions("A");
  GeneratedFile generated;
  // A is on, so "a OFF" is dropped. CALL X.BAT is itself written and then ends the generation,
  // which leaves GONE out.
  ASSERT_TRUE(GenerateInMemory("CONFIG.SYS", generated));
  EXPECT_EQ(generated.templatePath, "C:\\CONFIG.OPT");
  EXPECT_EQ(generated.outputPath, "C:\\CONFIG.SYS");
  EXPECT_EQ(generated.text, "ON\r\nCALL X.BAT\r\n");
  EXPECT_EQ(ListHostFolder(drives_.Drive('C')), std::vector<std::string>{"CONFIG.OPT"});
  // False means that there is no template to generate from.
  EXPECT_FALSE(GenerateInMemory("AUTOEXEC.BAT", generated));
}

// What the generation says of each start-up file, and that the file is as
// it was whenever it was not written.
TEST_F(GeneratorTest, TheResultSaysWhetherTheStartUpFileWasWritten) {
  struct OutcomeCase {
    const char* what;
    // A plain function pointer, so the preparations cannot capture anything and get the drives as
    // their argument.
    void (*prepare)(const TempDrives& drives);
    GenerationOutcome outcome;
    std::uint16_t code;
  };
  const OutcomeCase cases[] = {
      {"written", [](const TempDrives& d) { WriteHostFile(d.Path('C', "CONFIG.OPT"), " NEW\r\n"); },
       GenerationOutcome::Written, 0},
      {"no template", [](const TempDrives&) {}, GenerationOutcome::NoTemplate, 0},
      {"a folder as the template",
       [](const TempDrives& d) { MakeHostFolder(d.Path('C', "CONFIG.OPT")); },
       GenerationOutcome::TemplateUnreadable, 5},
      {"a device as the template",
       [](const TempDrives& d) {
         // This device never reaches an end, so reading it as a template would go on until the
         // alarm in the child. The assertion can be used here because the lambda returns void.
         ASSERT_EQ(symlink("/dev/zero", d.Path('C', "CONFIG.OPT").c_str()), 0);
       },
       GenerationOutcome::TemplateUnreadable, 5},
      {"a folder as the output",
       [](const TempDrives& d) {
         WriteHostFile(d.Path('C', "CONFIG.OPT"), " NEW\r\n");
         // The old CONFIG.SYS was written before prepare runs and has to go before a folder can
         // take its name.
         RemoveHostFolder(d.Path('C', "CONFIG.SYS"));
         MakeHostFolder(d.Path('C', "CONFIG.SYS"));
       },
       GenerationOutcome::OutputNotWritten, 5},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.what);
    drives_ = MapTempDrives("C");
    // Comes before prepare so that each case starts with an old file that a failed generation
    // could damage.
    WriteHostFile(drives_.Path('C', "CONFIG.SYS"), "OLD\r\n");
    c.prepare(drives_);
    SetOptions("");
    // In a child that ends after 10 s, should a template be read that never
    // ends; the child answers 0 when the result is the expected one.
    const int status = RunInChild([&c] {
      // If the time runs out, the signal ends the child, its status is not 0, and the check after
      // it fails instead of the whole test run hanging.
      alarm(10);
      const GenerationResult result = GenerateConfigFile("CONFIG.SYS");
      // The paths are compared just where a template was found; without one, the outcome and the
      // code are enough.
      const bool named =
          c.outcome == GenerationOutcome::NoTemplate ||
          (result.templatePath == "C:\\CONFIG.OPT" && result.outputPath == "C:\\CONFIG.SYS");
      // NotWritten must agree with the code: it is true for the failures with code 5 and false for
      // a missing template, which is no failure although nothing was written.
      return result.outcome == c.outcome && result.code == c.code &&
                     NotWritten(result) == (c.code != 0) && named
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0);
    if (c.outcome == GenerationOutcome::TemplateUnreadable) {
      EXPECT_EQ(ReadHostFile(drives_.Path('C', "CONFIG.SYS")), "OLD\r\n");
    }
    if (c.outcome == GenerationOutcome::Written) {
      EXPECT_EQ(ReadHostFile(drives_.Path('C', "CONFIG.SYS")), "NEW\r\n");
    }
    RemoveTempDrives(drives_);
  }
  drives_ = MapTempDrives("C");
}

// A full disk at the generation: the start-up file was not written, and the
// one before it stays.
TEST_F(GeneratorTest, AFullDiskIsAnOutputNotWritten) {
  drives_ = MapTempDrives("C");
  std::string longTemplate;
  // Each line is written as 4 + 100 + 2 = 106 bytes, so the 20 lines need 2120 bytes, far beyond
  // the 600 allowed below.
  for (int i = 0; i < 20; ++i) longTemplate += " REM " + std::string(100, 'x') + "\r\n";
  WriteHostFile(drives_.Path('C', "CONFIG.OPT"), longTemplate);
  WriteHostFile(drives_.Path('C', "CONFIG.SYS"), "OLD\r\n");
  SetOptions("");
  const int status = RunInChild([] {
    // The limit on the file size makes the write fail partway, as a full disk would. It is set in
    // a child because it holds for the whole process, and an ordinary process cannot raise a hard
    // limit again.
    struct rlimit limit = {600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    const GenerationResult result = GenerateConfigFile("CONFIG.SYS");
    // Drops the unfinished replacement before the child ends; the listing below expects the
    // template and the old file and nothing else.
    platform::DiscardPendingReplacements();
    return result.outcome == GenerationOutcome::OutputNotWritten && result.code == 101 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "CONFIG.SYS")), "OLD\r\n");
  EXPECT_EQ(ListHostFolder(drives_.Drive('C')),
            (std::vector<std::string>{"CONFIG.OPT", "CONFIG.SYS"}));
}

}  // namespace
}  // namespace quentaro
