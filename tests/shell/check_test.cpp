/*
 * Runs CheckTemplates over template files written to a temporary drive C and compares its report
 * and status. A test writes templates such as CONFIG.OPT, Check collects the report, and most
 * expected lines are kept short with DOS paths and go through InHostForm before the comparison.
 * WithoutNotes drops the notes where a test is about errors and warnings. The status is 0 when
 * there is nothing but notes, 1 for errors or warnings and 2 when a template cannot be read.
 * OptionStore and DataFileName are globals, so the fixture sets them before each test.
 */
#include "shell/check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "core/option_store.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using namespace testing_support;

class TemplateCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // Zero bytes leave each option without a description, so what Describe set in one test cannot
    // change the notes of the next. The cast to void* tells the compiler that overwriting the
    // object's bytes is intended.
    std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
    DataFileName = "KELMAR.DAT";
    drives_ = MapTempDrives("C");
  }
  void TearDown() override { RemoveTempDrives(drives_); }

  void Describe(const std::string& letters) {
    for (char letter : letters) OptionOf(letter).description = "described";
  }

  int Check(std::string& report) {
    std::ostringstream out;
    const int status = CheckTemplates(out);
    report = out.str();
    return status;
  }

  // The lines of a report written here in short, "C:\CONFIG.OPT:2: error:
  // text", as the check writes them for an editor on the host: the host
  // path of the file on drive C with the position, then the severity, then
  // the DOS path ("/tmp/.../c/CONFIG.OPT:2: error: C:\CONFIG.OPT: text").
  std::string InHostForm(const std::string& shortForm) const {
    std::istringstream lines(shortForm);
    std::string result, line;
    while (std::getline(lines, line)) {
      // Searching from index 2 steps over the drive's colon. In "C:\CONFIG.OPT:2:129: warning:
      // text" the path ends at 13, the position at 19 and the severity at 28, so ":2:129: warning:
      // " is copied whole. A line without a position works as well, because pathEnd and
      // positionEnd then fall on the same colon.
      const std::size_t pathEnd = line.find(':', 2);
      const std::size_t positionEnd = line.find(": ", pathEnd);
      const std::size_t severityEnd = line.find(": ", positionEnd + 2);
      const std::string dosPath = line.substr(0, pathEnd);
      std::string hostPath = drives_.Drive('C') + "/" + dosPath.substr(3);
      for (char& c : hostPath) c = c == '\\' ? '/' : c;
      result += hostPath + line.substr(pathEnd, severityEnd + 2 - pathEnd) + dosPath + ": " +
                line.substr(severityEnd + 2) + "\n";
    }
    return result;
  }

  // The notes on descriptions have a test of their own.
  static std::string WithoutNotes(const std::string& report) {
    std::istringstream lines(report);
    std::string kept, line;
    while (std::getline(lines, line)) {
      if (line.find(": note: ") == std::string::npos) kept += line + "\n";
    }
    return kept;
  }

  TempDrives drives_;
};

TEST_F(TemplateCheckTest, OneFindingPerTemplate) {
  struct CheckCase {
    const char* name;
    std::string config;  // CONFIG.OPT
    int status;
    std::string report;
  };
  // 141 characters with the leading blank: 128 are kept and the rest, from column 129, is reported
  // as cut.
  const std::string longLine = " " + std::string(140, 'x');
  // The advice to start with a blank comes with DEVICE=, @ECHO and CLS but not with A1 and A&. In
  // the mixed .BAT row nothing is said about the .BAT of a line that never holds, about lower-case
  // .bat, or about a .BAT with only an empty line after it. Columns count from 1: after " TWO" the
  // Ctrl+Z is in column 5.
  const CheckCase cases[] = {
      {"clean", " FILES=30\r\nA DEVICE=A.SYS\r\nA&b|C X\r\n\r\n", 0, ""},
      {"meant to be always written", " FILES=30\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n", 1,
       "C:\\CONFIG.OPT:2: error: \"DEVICE=C:\\DOS\\HIMEM.SYS\" is not a condition of letters, "
       "\"|\" and \"&\", so this line is never written; start the line with a blank to write it "
       "always\n"},
      {"a punctuation mark", "@ECHO OFF\r\n", 1,
       "C:\\CONFIG.OPT:1: error: \"@ECHO\" is not a condition of letters, \"|\" and \"&\", so "
       "this line is never written; start the line with a blank to write it always\n"},
      {"a digit", "A1 X\r\n", 1,
       "C:\\CONFIG.OPT:1: error: \"A1\" is not a condition of letters, \"|\" and \"&\", so this "
       "line is never written\n"},
      {"a connector without a letter", "A& X\r\n", 1,
       "C:\\CONFIG.OPT:1: error: \"A&\" is not a condition of letters, \"|\" and \"&\", so this "
       "line is never written\n"},
      {"nothing after the condition", "CLS\r\n", 1,
       "C:\\CONFIG.OPT:1: warning: \"CLS\" is taken as a condition with nothing after it, so "
       "this line is never written; start the line with a blank to write it always\n"},
      {"never holds", "A&a X\r\n&B Y\r\n", 1,
       "C:\\CONFIG.OPT:1: warning: condition \"A&a\" never holds, so this line is never written\n"
       "C:\\CONFIG.OPT:2: warning: condition \"&B\" never holds, so this line is never written\n"},
      {"always holds", "Aa X\r\n", 1,
       "C:\\CONFIG.OPT:1: warning: condition \"Aa\" always holds, so this line is always "
       "written\n"},
      {"cut", " X\r\n" + longLine + "\r\n", 1,
       "C:\\CONFIG.OPT:2:129: warning: line is 141 characters long; everything from column 129 "
       "on is cut\n"},
      {"unconditional .BAT", " CALL A.BAT\r\n\r\n REM one\r\n REM two\r\n", 1,
       "C:\\CONFIG.OPT:1: warning: this line contains \".BAT\", so lines 2 to 4 after it are "
       "never read\n"},
      {"conditional .BAT", "A&b CALL A.BAT\r\n REM one\r\n", 1,
       "C:\\CONFIG.OPT:1: warning: this line contains \".BAT\", so line 2 after it is never "
       "read when \"A&b\" holds\n"},
      {".BAT last, .bat and never-written .BAT",
       " REM\r\na&A X.BAT\r\n CALL a.bat\r\n"
       " CALL LAST.BAT\r\n\r\n",
       1,
       "C:\\CONFIG.OPT:2: warning: condition \"a&A\" never holds, so this line is never written\n"},
      {"Ctrl+Z on its own line", " ONE\r\n\x1A\r\n TWO\r\n\r\n THREE\r\n", 1,
       "C:\\CONFIG.OPT:2:1: warning: a Ctrl+Z ends the template here, so lines 3 to 5 after it "
       "are never read\n"},
      {"Ctrl+Z inside a line", " ONE\r\n TWO\x1A THREE\r\n", 1,
       "C:\\CONFIG.OPT:2:5: warning: a Ctrl+Z ends the template here, so line 2 after it is "
       "never read\n"},
      {"Ctrl+Z at the end", " ONE\r\n\x1A", 0, ""},
      {"tabs: first, inside, ending a condition", "\tA\r\n X\tY\r\nA\tX\r\n", 1,
       "C:\\CONFIG.OPT:2:3: warning: a tab inside the line: a run writes it as a blank\n"
       "C:\\CONFIG.OPT:3:2: warning: a tab ends the condition \"A\" here, as a blank does; a run "
       "writes it as a blank\n"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(drives_.Path('C', "CONFIG.OPT"), c.config);
    std::string report;
    EXPECT_EQ(Check(report), c.status);
    EXPECT_EQ(WithoutNotes(report), InHostForm(c.report));
  }
}

// Conditions are judged as never or always holding up to 12 different
// letters, on both sides of that limit; repeated letters count once.
TEST_F(TemplateCheckTest, ConditionsAreJudgedUpToTwelveLetters) {
  // "A&a&B&C..." never holds, "AaBC..." always does, "AB..." sometimes.
  const auto never = [](int letters) {
    std::string condition = "A&a";
    for (int i = 1; i < letters; ++i) condition += std::string("&") + static_cast<char>('A' + i);
    return condition;
  };
  const auto always = [](int letters) {
    std::string condition = "Aa";
    // Letters side by side are alternatives: "Aa" holds whether option A is on or off, and the
    // letters added after it cannot undo that.
    for (int i = 1; i < letters; ++i) condition += static_cast<char>('A' + i);
    return condition;
  };
  struct Case {
    std::string condition;
    const char* judgement;  // nullptr: not judged (or sometimes holds)
  };
  // The letters appended in "&A&b&l" and "Lk" are already among A to L, so the count stays at 12
  // and the judgement stands. never(13) and always(13) bring in M as a thirteenth letter and get
  // no warning, although their outcome is just as fixed.
  const Case cases[] = {
      {never(1), "never holds, so this line is never written"},
      {never(11), "never holds, so this line is never written"},
      {never(12), "never holds, so this line is never written"},
      {never(13), nullptr},
      {never(26), nullptr},
      {always(12), "always holds, so this line is always written"},
      {always(13), nullptr},
      {never(12) + "&A&b&l", "never holds, so this line is never written"},
      {always(12) + "Lk", "always holds, so this line is always written"},
      {"ABCDEFGHIJKL", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    WriteHostFile(drives_.Path('C', "CONFIG.OPT"), c.condition + " X\r\n");
    std::string report;
    const int status = Check(report);
    if (c.judgement == nullptr) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(WithoutNotes(report), "");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(WithoutNotes(report), InHostForm("C:\\CONFIG.OPT:1: warning: condition \"" +
                                                 c.condition + "\" " + c.judgement + "\n"));
    }
  }
}

// What follows a Ctrl+Z is text only where a line holds something other
// than blanks and tabs.
TEST_F(TemplateCheckTest, BlankLinesAfterACtrlZAreNoText) {
  struct Case {
    const char* name;
    std::string after;  // after " ONE\r\n\x1A"
    std::string report;
  };
  const std::string lost = "C:\\CONFIG.OPT:2:1: warning: a Ctrl+Z ends the template here, so ";
  const Case cases[] = {
      {"nothing", "", ""},
      {"line ends", "\r\n\r\n\n\r", ""},
      {"blanks", "\r\n   \r\n \r\n", ""},
      {"a tab", "\r\n\t\r\n", ""},
      {"tabs and blanks", "\t \t\r\n \t\r\n\t\t", ""},
      {"a tab, then text", "\r\n\t\r\n X\r\n\t\r\n", lost + "line 4 after it is never read\n"},
      {"text between tabs", "\r\n\tX\t\r\n", lost + "line 3 after it is never read\n"},
      {"text on the Ctrl+Z's line", "\tX\r\n\t\r\n", lost + "line 2 after it is never read\n"},
      {"a second Ctrl+Z", "\r\n\x1A\t\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(drives_.Path('C', "CONFIG.OPT"), " ONE\r\n\x1A" + c.after);
    std::string report;
    EXPECT_EQ(Check(report), c.report.empty() ? 0 : 1);
    EXPECT_EQ(WithoutNotes(report), InHostForm(c.report));
  }
}

TEST_F(TemplateCheckTest, NotesOnDescriptionsDoNotFail) {
  WriteHostFile(drives_.Path('C', "CONFIG.OPT"), "A X\r\nq Y\r\n");
  WriteHostFile(drives_.Path('C', "FDAUTO.OPT"), "A|Z X\r\n");
  // A is described and used, so it gets no note; F is described and used nowhere. The q in the
  // template stands for option Q, which like Z has no description.
  Describe("AF");
  std::string report;
  EXPECT_EQ(Check(report), 0);
  EXPECT_EQ(report, InHostForm("C:\\CONFIG.OPT:2: note: option Q has no description\n"
                               "C:\\FDAUTO.OPT:1: note: option Z has no description\n"
                               "C:\\KELMAR.DAT: note: option F (\"described\") is not used by any "
                               "template\n"));
}

TEST_F(TemplateCheckTest, EveryTemplateIsCheckedAndAnUnreadableOneIsTrouble) {
  WriteHostFile(drives_.Path('C', "AUTOEXEC.OPT"), "1 X\r\n");
  WriteHostFile(drives_.Path('C', "FDCONFIG.OPT"), "2 X\r\n");
  std::string report;
  EXPECT_EQ(Check(report), 1);
  EXPECT_NE(report.find("/AUTOEXEC.OPT:1: error: C:\\AUTOEXEC.OPT: "), std::string::npos) << report;
  EXPECT_NE(report.find("/FDCONFIG.OPT:1: error: C:\\FDCONFIG.OPT: "), std::string::npos) << report;

  // A template that is there but cannot be opened (a directory of its name).
  MakeHostFolder(drives_.Path('C', "CONFIG.OPT"));
  // This 1 is owed to the digit conditions in the other two templates; a directory treated as an
  // unreadable template would give 2.
  EXPECT_EQ(Check(report), 1);  // a directory is no template: skipped as a run skips it
  RemoveHostFolder(drives_.Path('C', "CONFIG.OPT"));
  WriteHostFile(drives_.Path('C', "CONFIG.OPT"), " X\r\n");
  chmod(drives_.Path('C', "CONFIG.OPT").c_str(), 0);
  // Root reads a file whatever its mode, so the refusal can only be seen as another user.
  if (geteuid() != 0) {
    testing::internal::CaptureStderr();
    // The 2 for the unreadable file outranks the 1 the other two templates would give, and its
    // message goes to standard error, not into the report.
    EXPECT_EQ(Check(report), 2);
    const std::string host = std::filesystem::canonical(drives_.Path('C', "CONFIG.OPT")).string();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quentaro: C:\\CONFIG.OPT: cannot be read; " +
                                                          host + ": permission denied (chmod u+r " +
                                                          host + ")\n");
  }
}

// Each line starts with the host path an editor on the host opens, in the
// host name's own case and with control bytes escaped, however deep; the
// DOS path, as the run knows the file, follows the severity.
TEST_F(TemplateCheckTest, LinesStartWithTheHostPathAnEditorOpens) {
  RemoveTempDrives(drives_);
  // The control byte is joined on separately because a hex escape runs on over hex digits:
  // "\x01er" would be read as \x01e followed by r.
  const std::string folder = std::string("Work/Deep") + '\x01' + "er";
  const std::string deep = folder + "/util";
  drives_ = MapTempDrives("C", "Work", std::string("C:\\WORK\\DEEP") + '\x01' + "ER\\UTIL");
  MakeHostFolder(drives_.Path('C', folder));
  MakeHostFolder(drives_.Path('C', deep));
  // Twins: the first in byte order is the one a run takes.
  WriteHostFile(drives_.Path('C', deep + "/config.opt"), "1 X\r\n");
  WriteHostFile(drives_.Path('C', deep + "/CONFIG.opt"), " FILES=30\r\n2 X\r\n");
  std::string report;
  EXPECT_EQ(Check(report), 1);
  // Written out in full because InHostForm would give the host path the upper case of the DOS
  // path. Both paths show the control byte as the text \x01.
  EXPECT_EQ(report,
            drives_.Drive('C') +
                "/Work/Deep\\x01er/util/CONFIG.opt:2: error: "
                "C:\\WORK\\DEEP\\x01ER\\UTIL\\CONFIG.OPT: \"2\" is not a condition of letters, "
                "\"|\" and \"&\", so this line is never written\n");
}

TEST_F(TemplateCheckTest, NoTemplateIsNothingToReport) {
  Describe("A");
  std::string report;
  // Option A is described and unused, yet with no template at all no note is given.
  EXPECT_EQ(Check(report), 0);
  EXPECT_EQ(report, "");
}

}  // namespace
}  // namespace quentaro
