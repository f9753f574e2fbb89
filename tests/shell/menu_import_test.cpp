// The boot menus read from start-up files and the template lines made of
// them: pure functions over lines, no files.
#include "shell/menu_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/generator.h"
#include "support/dos_startup_oracle.h"

namespace quentaro {
namespace {

using Lines = std::vector<std::string>;

// Holds the three fields of an item that the tests compare. The defaulted equality lets a whole
// menu be checked in one EXPECT_EQ on vectors, so the order of items and their number are checked
// too.
struct ItemView {
  std::string text, block, configValue;
  bool operator==(const ItemView&) const = default;
};

std::vector<ItemView> ItemsOf(const BootMenu& menu) {
  std::vector<ItemView> items;
  for (const MenuItem& item : menu.items)
    items.push_back({item.text, item.block, item.configValue});
  return items;
}

// Puts the line number, the severity and the text into one string, such as "4 note: ...". A test
// that compares these strings therefore also fails when a note turns into a warning, when a
// finding moves to another line, or when findings come in another order. Line numbers count from
// 1.
std::vector<std::string> FindingsOf(const std::vector<ImportFinding>& findings) {
  std::vector<std::string> texts;
  for (const ImportFinding& finding : findings) {
    texts.push_back(std::to_string(finding.line) + (finding.warning ? " warning: " : " note: ") +
                    finding.text);
  }
  return texts;
}

// A submenu's items take the place of the submenu's own line, so the two items of [more] stand
// between Plain and Last. Block names are matched and kept in upper case, while configValue keeps
// the spelling of the menuitem line, which is the value CONFIG gets later. An item without a text
// after the comma shows its name.
TEST(ReadBootMenuTest, ItemsInTheMenusOrderWithSubmenusWhereTheyAreReached) {
  const BootMenu menu = ReadBootMenu({
      "FILES=30",
      "[MENU]",
      "menuitem=Plain",
      "menuitem=Gone, Not shown: no block",
      "SUBMENU=More, More...",
      "menuitem = Last , The last one",
      "menudefault=MORE,30",
      "[more]",
      "menuitem=more1,First below",
      "submenu=MENU",  // back to the top: reached before
      "menuitem=more2",
      "menudefault=more2",
      "[Plain]",
      "menuitem=NotAMenu",  // not in a menu block
      "[MORE1]",
      "[more2]",
      "[last]",
  });
  EXPECT_EQ(menu.kind, MenuKind::Blocks);
  EXPECT_EQ(ItemsOf(menu), (std::vector<ItemView>{{"Plain", "PLAIN", "Plain"},
                                                  {"First below", "MORE1", "more1"},
                                                  {"more2", "MORE2", "more2"},
                                                  {"The last one", "LAST", "Last"}}));
  // The default is a submenu: its own default.
  EXPECT_EQ(menu.defaultItem, 2);
  // Gone is dropped before the items are numbered, so the list is Plain 0, more1 1, more2 2, Last
  // 3. That makes the default 2: menudefault=MORE leads to the submenu, and its own menudefault
  // names more2.
  EXPECT_EQ(
      FindingsOf(menu.findings),
      (std::vector<std::string>{"4 note: there is no block [GONE], so DOS does not show this item",
                                "10 note: a submenu reached before: left out"}));
}

// A menudefault that names no item falls back to index 0. In the second menu the order is A 0, B
// 1, C 2, and the default S stands for its first item, B, hence 1.
TEST(ReadBootMenuTest, TheFirstItemIsTheDefaultWithoutOneNamed) {
  EXPECT_EQ(ReadBootMenu({"[menu]", "menuitem=A", "menuitem=B", "menudefault=NONE", "[A]", "[B]"})
                .defaultItem,
            0);
  // A submenu without a default of its own: its first item.
  EXPECT_EQ(ReadBootMenu({"[menu]", "menuitem=A", "submenu=S", "menudefault=S", "[S]", "menuitem=B",
                          "menuitem=C", "[A]", "[B]", "[C]"})
                .defaultItem,
            1);
}

TEST(ReadBootMenuTest, ItemsPastTheTwentySixthGetNoLetter) {
  Lines lines = {"[menu]"};
  for (int i = 0; i < 28; ++i) lines.push_back("menuitem=B" + std::to_string(i));
  for (int i = 0; i < 28; ++i) lines.push_back("[B" + std::to_string(i) + "]");
  const BootMenu menu = ReadBootMenu(lines);
  ASSERT_EQ(menu.items.size(), 26u);
  EXPECT_EQ(menu.items.back().block, "B25");
  EXPECT_EQ(FindingsOf(menu.findings),
            (std::vector<std::string>{
                "11 note: DOS shows the first nine entries of a menu: this one and those after "
                "it are kept as options all the same",
                "28 warning: a menu of more than 26 items: this one gets no option letter",
                "29 warning: a menu of more than 26 items: this one gets no option letter"}));
}

// A choice becomes an item when a digit line uses it or when MENUDEFAULT= names it; a MENU text
// alone is not enough. Here "15?" gives 1 and 5 and the default gives 3, so the items are 1, 3, 5
// in order of digit, and choice 3 has index 1. A choice without a text is called "Choice n".
TEST(ReadBootMenuTest, DigitChoicesFromTheLinesAndTheMenuTexts) {
  const BootMenu menu = ReadBootMenu({
      "MENU Pick one:",
      "MENU 3 - Safe",
      "MENU 1) Full",
      "MENU 4 - Only a text",  // no line uses 4: the kernel does not offer it
      "MENUDEFAULT=3,5",       // used by no line, and still the default
      "15?DEVICE=A.SYS",
      "DOS=HIGH",
  });
  EXPECT_EQ(menu.kind, MenuKind::Digits);
  EXPECT_EQ(ItemsOf(menu), (std::vector<ItemView>{
                               {"Full", "1", "1"}, {"Safe", "3", "3"}, {"Choice 5", "5", "5"}}));
  EXPECT_EQ(menu.defaultItem, 1);
  EXPECT_TRUE(menu.zeroWithoutOption);
  EXPECT_EQ(menu.zeroText, "Choice 0");
  // Without MENUDEFAULT=, choice 0; with a "0?" line, 0 is an option.
  EXPECT_EQ(ReadBootMenu({"1?A", "2?B"}).defaultItem, EveryOptionOff);
  // The digits of "02?" are two separate choices, 0 and 2. Since a line now uses 0, that choice is
  // an ordinary item at index 0, and the missing MENUDEFAULT= selects that item instead of
  // EveryOptionOff.
  const BootMenu withZero = ReadBootMenu({"MENU 0 - Basic", "02?A", "1?B"});
  EXPECT_EQ(
      ItemsOf(withZero),
      (std::vector<ItemView>{{"Basic", "0", "0"}, {"Choice 1", "1", "1"}, {"Choice 2", "2", "2"}}));
  EXPECT_FALSE(withZero.zeroWithoutOption);
  EXPECT_EQ(withZero.defaultItem, 0);
}

TEST(SetItemsOfTest, TheDefaultThenTheItemsOrTheDigits) {
  Lines blocks = {"[menu]", "menudefault=B3"};
  for (int i = 0; i < 11; ++i) blocks.push_back("menuitem=B" + std::to_string(i));
  for (int i = 0; i < 11; ++i) blocks.push_back("[B" + std::to_string(i) + "]");
  // For a block menu, set 0 holds the default and sets 1 to 9 hold the first nine items. B3
  // therefore appears twice, in set 0 and in set 4, while B9 and B10 have no set at all.
  EXPECT_EQ(SetItemsOf(ReadBootMenu(blocks)), (std::array<int, 10>{3, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(DefaultSetOf(ReadBootMenu(blocks)), 0u);
  // Set n is choice n; set 0 choice 0, also where it is every option off.
  const BootMenu digits = ReadBootMenu({"MENUDEFAULT=4", "0?A", "2?B", "4?C"});
  // For digits the set number is the choice itself, and the value stored is the item's index. The
  // items are 0, 2 and 4 with indexes 0, 1 and 2, so set 4 holds 2, and the sets of unused digits
  // hold -1.
  EXPECT_EQ(SetItemsOf(digits), (std::array<int, 10>{0, -1, 1, -1, 2, -1, -1, -1, -1, -1}));
  EXPECT_EQ(DefaultSetOf(digits), 4u);
  // Choice 0 has no item here, yet set 0 is not left at -1: it holds EveryOptionOff. The default 7
  // is an item, although no line uses it, and comes after 2, so set 7 holds index 1.
  EXPECT_EQ(SetItemsOf(ReadBootMenu({"MENUDEFAULT=7", "2?B"})),
            (std::array<int, 10>{EveryOptionOff, -1, 0, -1, -1, -1, -1, 1, -1, -1}));
  EXPECT_EQ(SetItemsOf(BootMenu{}), (std::array<int, 10>{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(ReadBootMenuTest, FilesWithoutAMenu) {
  for (const Lines& lines : std::vector<Lines>{
           {},
           {"FILES=30", "DEVICE=HIMEM.SYS"},
           {"[COMMON]", "FILES=30", "[other]", "BUFFERS=9"},  // blocks without a menu
           {"SWITCH 1,2", ":1", "GOTO END"},                  // another system's menu
           {"MENUITEM=X"},
           {"MENU Pick one", "MENU 1 - One", "MENUDEFAULT=1"},  // no "1?" line: no menu
       }) {
    // The first line serves as the failure message. The empty file needs its own branch, since
    // lines[0] on an empty vector is undefined.
    EXPECT_EQ(ReadBootMenu(lines).kind, MenuKind::None) << (lines.empty() ? "" : lines[0]);
  }
}

ImportedTemplate ImportConfig(const Lines& lines) {
  return ImportConfigLines(lines, ReadBootMenu(lines));
}

// A template line starts with its condition and a blank; an empty condition means the line is
// written in every run, hence the leading blank. Empty lines are dropped and leading blanks
// removed, but trailing blanks stay. Without a menu a block header such as [common] is plain text.
TEST(ImportConfigLinesTest, WithoutAMenuEveryLineIsWrittenAsItIs) {
  const ImportedTemplate imported =
      ImportConfig({"FILES=30", "", "   DEVICE=C:\\HIMEM.SYS", "[common]", "BUFFERS=20  "});
  EXPECT_EQ(imported.lines,
            (Lines{" FILES=30", " DEVICE=C:\\HIMEM.SYS", " [common]", " BUFFERS=20  "}));
  EXPECT_TRUE(imported.findings.empty());
}

TEST(ImportConfigLinesTest, BlockLinesUnderTheLettersOfTheItemsThatCarryThemOut) {
  const ImportedTemplate imported = ImportConfig({
      "[menu]",              // 1
      "menuitem=ONE",        // 2
      "menuitem=TWO",        // 3
      "menuitem=ONE,Again",  // 4: a second item for the same block
      "numlock=off",         // 5: kept, wherever it stands
      "[ONE]",               // 6
      "DEVICE=ONE.SYS",      // 7
      "[common]",            // 8
      "FILES=30",            // 9
      "[TWO]",               // 10
      "include=ONE",         // 11
      "include=TWO",         // 12: itself
      "DEVICE=TWO.SYS",      // 13
      "[UNUSED]",            // 14
      "DEVICE=NONE.SYS",     // 15
  });
  EXPECT_EQ(imported.lines, (Lines{" numlock=off", "AC DEVICE=ONE.SYS", " FILES=30",
                                   "B DEVICE=ONE.SYS", "B DEVICE=TWO.SYS"}));
  EXPECT_EQ(FindingsOf(imported.findings),
            (std::vector<std::string>{
                "12 note: a block that includes itself: left out",
                "14 note: no menu item chooses this block, so its lines are left out here"}));
}

// Merging neighbouring equal lines must not lose a repetition. A carries out FILES=30 twice and
// gets it from the first and second line; B also needs it twice and gets it from the second and
// third. Folding all three into one "AB" line would give each item the setting only once.
TEST(ImportConfigLinesTest, OneLineSideBySideForOtherItemsIsOneLine) {
  const ImportedTemplate imported = ImportConfig({
      "[menu]",
      "menuitem=ONE",
      "menuitem=TWO",
      "menuitem=THREE",  //
      "[ONE]",
      "FILES=30",
      "include=ALSO",  // carried out twice for A
      "[TWO]",
      "include=ONE",
      "DEVICE=X.SYS",  //
      "[ALSO]",
      "FILES=30",  //
      "[THREE]",
  });
  // A and B each carry FILES=30 out twice.
  EXPECT_EQ(imported.lines, (Lines{"A FILES=30", "AB FILES=30", "B FILES=30", "B DEVICE=X.SYS"}));
}

// Each block taking in the next one twice would carry out 2^30 lines.
TEST(ImportConfigLinesTest, IncludesThatGrowWithoutEndStop) {
  Lines lines = {"[menu]", "menuitem=B0"};
  // B0 runs once, B1 twice, B2 four times and so on, so the doubling reaches 2^29 runs of B29. No
  // block includes itself or an earlier one, so the check for loops does not help and only a limit
  // on the lines ends the work. The test checks a loose upper bound, not the limit itself.
  for (int b = 0; b < 30; ++b) {
    const std::string next = "include=B" + std::to_string(b + 1);
    lines.insert(lines.end(), {"[B" + std::to_string(b) + "]", next, next, "X=1"});
  }
  const ImportedTemplate imported = ImportConfig(lines);
  EXPECT_LT(imported.lines.size(), 70000u);
  ASSERT_FALSE(imported.findings.empty());
  EXPECT_TRUE(imported.findings.front().warning);
  EXPECT_NE(imported.findings.front().text.find("lines through include="), std::string::npos);
}

// Digits map to letters through the item list, not by value, so "21?" becomes AB in order of
// letters. A capital letter asks for an option that is on, a small one for an option that is off,
// and & joins conditions: "a&b" holds when neither is chosen, which is choice 0. MENU commands are
// read with a leading "!" as well, while !FILES=40 keeps its "!". The line with a bare "?" names
// no digit and so gets no condition.
TEST(ImportConfigLinesTest, DigitLinesUnderTheLettersOfTheirDigits) {
  const Lines lines = {
      "MENU 2 = Two",   "!MENUDEFAULT=2", "!MENUCOLOR=7", "!FILES=40",
      "1?DEVICE=A.SYS", "  21?FILES=20",  "FILES=9",      "?\"Load the mouse\"DEVICE=MOUSE.SYS",
  };
  const BootMenu menu = ReadBootMenu(lines);
  EXPECT_EQ(ItemsOf(menu), (std::vector<ItemView>{{"Choice 1", "1", "1"}, {"Two", "2", "2"}}));
  EXPECT_EQ(menu.defaultItem, 1);
  const ImportedTemplate imported = ImportConfigLines(lines, menu);
  // CONFIG as the kernel sets it, choice 0 with every option off.
  EXPECT_EQ(imported.lines, (Lines{"A SET CONFIG=1", "B SET CONFIG=2", "a&b SET CONFIG=0",
                                   " !FILES=40", "A DEVICE=A.SYS", "AB FILES=20", " FILES=9",
                                   " ?\"Load the mouse\"DEVICE=MOUSE.SYS"}));
  EXPECT_EQ(FindingsOf(imported.findings),
            (std::vector<std::string>{
                "3 note: the colours of a menu; the files a run writes have none",
                "8 warning: a question asked at start-up is not turned into an option; kept as "
                "it is"}));
}

TEST(ImportConfigLinesTest, WhatTheGeneratorWouldChangeIsKeptWorkingOrReported) {
  // "DEVICE=" has 7 characters, so the whole line has exactly 127. The limits in the findings all
  // follow from 128 characters for a template line with its condition: a blank alone leaves 127
  // for the text, and "AB " takes three and leaves 125.
  const std::string long127(127 - 7, 'x');
  struct Case {
    const char* what;
    Lines lines;
    Lines expected;
    std::vector<std::string> findings;
  };
  const std::string tooLongForTwo =
      "DEVICE=" + std::string(119, 'y');  // 126: fits after one letter
  const Case cases[] = {
      {"another system's menu commands",
       {"SWITCH 1,2", ":1", "DEVICE?=X.SYS", "GOTO END"},
       {" SWITCH 1,2", " :1", " DEVICE?=X.SYS", " GOTO END"},
       {"1 warning: SWITCH is a menu command that is not turned into options; kept as it is",
        "3 warning: a line confirmed at start-up is not turned into an option; kept as it is",
        "4 warning: GOTO is a menu command that is not turned into options; kept as it is"}},
      {"a line of 127 characters fits after the blank",
       {"DEVICE=" + long127},
       {" DEVICE=" + long127},
       {}},
      {"a line of 128 is cut",
       {"DEVICE=" + long127 + "z"},
       {" DEVICE=" + long127 + "z"},
       {"1 warning: line is 128 characters long; a run writes its first 127"}},
      {"a line that fits alone but not after its condition keeps it",
       {"[menu]", "menuitem=A", "menuitem=A,Again", "menuitem=C", "[A]", tooLongForTwo, "[C]"},
       {"AB " + tooLongForTwo},
       {"6 warning: line is 126 characters long; a run writes its first 125"}},
      {"a tab",
       {"DEVICE=A.SYS\t/X"},
       {" DEVICE=A.SYS\t/X"},
       {"1 warning: a run writes each tab as a blank"}},
      {"SHELL= with \".BAT\" goes last; any other \".BAT\" before a line is changed",
       {"SHELL=C:\\COMMAND.COM /P /K:MENU.BAT", "INSTALL=X.BAT", "REM MENU.BAT", "FILES=30"},
       {" INSTALL=X.bat", " REM MENU.bat", " FILES=30", " SHELL=C:\\COMMAND.COM /P /K:MENU.BAT"},
       {"1 note: written last (DOS starts the shell after every other line), so that the lines "
        "after it are still read",
        "2 warning: written with \".bat\", so that the lines after it are read; DOS sees it "
        "changed",
        "3 note: a comment written with \".bat\", so that the lines after it are read"}},
      {"each SHELL= for the starts it is the last one of",
       {"1?SHELL=A.COM /P=X.BAT", "SHELL=B.COM /P=Y.BAT", "2?SHELL=C.COM", "3?FILES=9"},
       {"A SET CONFIG=1", "B SET CONFIG=2", "C SET CONFIG=3", "a&b&c SET CONFIG=0", "C FILES=9",
        "B SHELL=C.COM", "b SHELL=B.COM /P=Y.BAT"},
       {"3 note: written last (DOS starts the shell after every other line), so that the lines "
        "after it are still read",
        "2 note: written last (DOS starts the shell after every other line), so that the lines "
        "after it are still read"}},
  };
  for (const Case& c : cases) {
    const ImportedTemplate imported = ImportConfig(c.lines);
    EXPECT_EQ(imported.lines, c.expected) << c.what;
    EXPECT_EQ(FindingsOf(imported.findings), c.findings) << c.what;
  }
}

// Each item is followed through the batch file from GOTO %CONFIG%, and each line gets the letters
// of the items that reach it. A runs its section and jumps to the end; B stops at SETUP.BAT, since
// a batch file started without CALL does not return; C falls through from :THREE into :END. PROMPT
// therefore belongs to A and C. The jumps and labels themselves are no longer needed and
// disappear.
TEST(ImportBatchLinesTest, SectionsBecomeConditionsAndConfigIsSet) {
  const BootMenu menu = ReadBootMenu(
      {"[menu]", "menuitem=ONE", "menuitem=Two", "menuitem=THREE", "[ONE]", "[TWO]", "[THREE]"});
  const ImportedTemplate imported = ImportBatchLines(
      {
          "@ECHO OFF",                  // 1
          "@GOTO %Config%",             // 2
          ":one",                       // 3
          "ECHO one",                   // 4
          "GOTO end",                   // 5
          "ECHO never",                 // 6
          ": TWO",                      // 7: a blank before the name
          "SETUP.BAT",                  // 8: never comes back
          ":THREE",                     // 9
          ":: runs X.BAT",              // 10: a comment
          "IF EXIST X.BAT CALL X.BAT",  // 11
          ":END",                       // 12
          "PROMPT $P$G",                // 13
      },
      menu);
  EXPECT_TRUE(imported.sectionsTranslated);
  // CONFIG is set first, in the spelling of the menuitem line, because later lines may still read
  // it. In commands ".BAT" is broken up with %NOTHING%, which DOS replaces with nothing as long as
  // no such variable is set, so the name keeps its meaning and its case. A comment is not run, so
  // small letters are enough there.
  EXPECT_EQ(imported.lines,
            (Lines{"A @SET CONFIG=ONE", "B @SET CONFIG=Two", "C @SET CONFIG=THREE", " @ECHO OFF",
                   "A ECHO one", "B SETUP.B%NOTHING%AT", "C :: runs X.bat",
                   "C IF EXIST X.B%NOTHING%AT CALL X.B%NOTHING%AT", "AC PROMPT $P$G"}));
  EXPECT_EQ(FindingsOf(imported.findings),
            (std::vector<std::string>{
                "6 note: carried out for no menu item, so it is left out",
                "8 note: \".BAT\" written as \".B%NOTHING%AT\", the same to DOS, so that the "
                "lines after it are read",
                "10 note: a comment written with \".bat\", so that the lines after it are read",
                "11 note: \".BAT\" written as \".B%NOTHING%AT\", the same to DOS, so that the "
                "lines after it are read"}));
}

// Where an item's path cannot be turned into plain conditions, the lines are all kept
// unconditional and the file's own GOTO goes on choosing the section. That works only because the
// SET CONFIG lines in front give the jump its value. A file without GOTO %CONFIG% has nothing to
// translate, so it gets no finding.
TEST(ImportBatchLinesTest, OtherShapesStayAsTheyAre) {
  const BootMenu menu = ReadBootMenu({"[menu]", "menuitem=ONE", "menuitem=TWO", "[ONE]", "[TWO]"});
  struct Case {
    const char* what;
    Lines lines;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"no GOTO %CONFIG%", {"GOTO ONE", ":ONE", "ECHO x"}, {}},
      {"a jump taken only sometimes",
       {"IF \"%CONFIG%\"==\"ONE\" GOTO ONE", "GOTO %CONFIG%", ":ONE", "ECHO x"},
       {"1 note: a jump taken only sometimes: the sections stay as they are, and CONFIG is set "
        "for them"}},
      {"a jump back",
       {":ONE", "ECHO x", "GOTO %CONFIG%"},
       {"3 note: a jump back: the sections stay as they are, and CONFIG is set for them"}},
  };
  for (const Case& c : cases) {
    const ImportedTemplate imported = ImportBatchLines(c.lines, menu);
    EXPECT_FALSE(imported.sectionsTranslated) << c.what;
    Lines expected = {"A @SET CONFIG=ONE", "B @SET CONFIG=TWO"};
    for (const std::string& line : c.lines) expected.push_back(" " + line);
    EXPECT_EQ(imported.lines, expected) << c.what;
    EXPECT_EQ(FindingsOf(imported.findings), c.findings) << c.what;
  }
}

// Both menus have an empty item list, one for lack of a menu and one because its block holds only
// a colour. With no items there are no letters, so no SET CONFIG line is added and the sections
// stay as they are.
TEST(ImportBatchLinesTest, WithoutAMenuOrItsItemsNothingIsAdded) {
  for (const BootMenu& menu : {BootMenu{}, ReadBootMenu({"[menu]", "menucolor=7"})}) {
    const ImportedTemplate imported =
        ImportBatchLines({"ECHO first", "GOTO %CONFIG%", ":A", "ECHO a"}, menu);
    EXPECT_EQ(imported.lines, (Lines{" ECHO first", " GOTO %CONFIG%", " :A", " ECHO a"}));
    EXPECT_FALSE(imported.sectionsTranslated);
  }
}

// DOS compares only eight characters of a label. NETWORK_FULL and NETWORK_X both shorten to
// NETWORK_, so A and B land on the first label that matches, and the later :NETWORK_FULL is not
// reached although it spells out A's full name. NETWORK1 and NETWORK2 have exactly eight
// characters and stay distinct. CONFIG still gets the full names.
TEST(ImportBatchLinesTest, LabelsCountTheirFirstEightCharacters) {
  const BootMenu menu = ReadBootMenu({"[menu]", "menuitem=NETWORK_FULL", "menuitem=NETWORK_X",
                                      "menuitem=NETWORK1", "menuitem=NETWORK2", "[NETWORK_FULL]",
                                      "[NETWORK_X]", "[NETWORK1]", "[NETWORK2]"});
  const ImportedTemplate imported = ImportBatchLines(
      {"GOTO %CONFIG%", ":NETWORK_", "ECHO both", "GOTO END", ":NETWORK_FULL", "ECHO never",
       ":NETWORK1", "ECHO one", "GOTO END", ":NETWORK2", "ECHO two", ":END"},
      menu);
  EXPECT_EQ(imported.lines, (Lines{"A @SET CONFIG=NETWORK_FULL", "B @SET CONFIG=NETWORK_X",
                                   "C @SET CONFIG=NETWORK1", "D @SET CONFIG=NETWORK2",
                                   "AB ECHO both", "C ECHO one", "D ECHO two"}));
}

}  // namespace
}  // namespace quentaro

namespace quentaro {
namespace {

using testing_support::DigitConfigLines;
using testing_support::DosBatchLines;
using testing_support::DosBlockMenu;
using testing_support::DosConfigLines;
using testing_support::DosDigitMenu;
using testing_support::DosMenu;
using testing_support::NamesInUpperCase;
using testing_support::ShellLast;

// What a run writes of template lines under the states: the generator's
// own line decision, up to its ".BAT" stop.
Lines Generate(const Lines& templateLines, const OptionStates& states) {
  Lines written;
  for (const std::string& line : templateLines) {
    // The order of the two checks matters: a line whose condition fails is skipped before its stop
    // is looked at, so only a line that is really written can end the output. The stopping line
    // itself is still part of the result.
    const LineDecision decision = DecideLine(line, states);
    if (!decision.written) continue;
    written.push_back(decision.text);
    if (decision.stops) break;
  }
  return written;
}

// The options of what a set or the hands-off start holds: one item on, or
// every option off.
OptionStates Only(int item) {
  // Index 0 is letter A. A negative item, as EveryOptionOff has to be here, leaves the states all
  // off; any other value must be a valid index, since it is used unchecked.
  OptionStates states{};
  if (item >= 0) states[item] = true;
  return states;
}

// The two start-up files of one machine, as lines: the batch file's GOTO %CONFIG% depends on the
// choice made in the config file's menu, so they are made and checked as a pair.
struct RandomMenu {
  Lines config;
  Lines batch;
};

// A menu of blocks B0..B5 with [common] blocks between them, include= only
// of later names (as a file without loops would), a submenu now and then,
// and a batch file of sections that jump forward.
RandomMenu MakeBlockMenu(std::mt19937& random) {
  // Gives 0 to n - 1, so n must be above 0. The fixed seeds of the callers make a failing round
  // come back on the next run, though std::shuffle may order the labels differently in another
  // standard library.
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  int unique = 0;
  // The running number makes each generated line distinct. A line that is lost, moved or given to
  // the wrong item then shows up as a difference instead of matching a twin.
  const auto text = [&] { return "L" + std::to_string(unique++) + "=" + std::to_string(pick(9)); };
  RandomMenu menu;
  for (int i = pick(3); i > 0; --i) menu.config.push_back(text());
  menu.config.push_back("[menu]");
  // B6 never has a block; now and then more items than the nine sets.
  for (int i = 1 + pick(pick(5) == 0 ? 12 : 5); i > 0; --i) {
    menu.config.push_back("menuitem=B" + std::to_string(pick(7)) + (pick(2) ? ", Item" : ""));
  }
  const bool submenu = pick(3) == 0;
  if (submenu) menu.config.push_back("submenu=SUB, More");
  // The default may name an item that is not in the menu, a block that does not exist, or "sub"
  // when there is no submenu, so the fallback to the first item is exercised as well as the plain
  // case.
  if (pick(2))
    menu.config.push_back(std::string("menudefault=") +
                          (pick(3) ? "B" + std::to_string(pick(7)) : "sub") + ",5");
  if (submenu) {
    menu.config.push_back("[SUB]");
    for (int i = 1 + pick(3); i > 0; --i) {
      menu.config.push_back("menuitem=b" + std::to_string(pick(7)));
    }
    if (pick(2)) menu.config.push_back("menudefault=B" + std::to_string(pick(7)));
  }
  // Between 4 and 9 blocks are drawn with repetition. The same name can head several blocks, and a
  // block that a menu item names may be missing, which hides the item; a menu can even end up with
  // no choices.
  for (int block = 4 + pick(6); block > 0; --block) {
    const int name = pick(7);  // 6: [common]
    menu.config.push_back(name == 6 ? "[common]" : "[B" + std::to_string(name) + "]");
    for (int line = pick(4); line > 0; --line) {
      // For block Bn the candidates are n + 1 to n + 6, and those of 6 and above become plain
      // lines. B3, for example, can include only B4 and B5, and B5 nothing. Names only rise along
      // a chain of includes, so each chain ends. [common] may include any of B0 to B5.
      const int included = name == 6 ? pick(6) : name + 1 + pick(6);
      if (pick(3) == 0 && included < 6) {
        menu.config.push_back("include=b" + std::to_string(included));
      } else {
        menu.config.push_back(text());
      }
    }
  }
  for (int i = pick(3); i > 0; --i) menu.batch.push_back("ECHO " + text());
  menu.batch.push_back("GOTO %CONFIG%");
  std::vector<std::string> labels;
  // About a third of the names get no label, so some items jump to a section that is not there.
  for (int i = 0; i < 6; ++i) {
    if (pick(3) != 0) labels.push_back("B" + std::to_string(i));
  }
  labels.push_back("END");
  // The range stops one short of the end, so END stays the last label while the other sections
  // lose their numeric order.
  std::shuffle(labels.begin(), labels.end() - 1, random);
  for (std::size_t section = 0; section < labels.size(); ++section) {
    menu.batch.push_back((pick(4) ? ":" : ":  ") + labels[section]);
    for (int line = pick(4); line > 0; --line) {
      switch (pick(6)) {
        case 0:
          menu.batch.push_back("GOTO " + labels[section + pick(labels.size() - section)]);
          break;
        case 1:
          menu.batch.push_back(pick(2) ? "CALL X" + std::to_string(unique++) + ".BAT"
                                       : ":: X" + std::to_string(unique++) + ".BAT");
          break;
        case 2:
          // Both lines end the batch file: a batch file started without CALL does not return, and
          // a GOTO to a missing label stops the run. What follows them in the section must not be
          // written for an item that gets this far.
          menu.batch.push_back(pick(4) == 0 ? "Y" + std::to_string(unique++) + ".BAT"
                                            : "GOTO NOWHERE");
          break;
        default:
          menu.batch.push_back("ECHO " + text());
      }
    }
  }
  return menu;
}

// A SET or PATH line longer than a run writes becomes parts that set the
// same, each part cut where no %NAME% is cut.
TEST(ImportBatchLinesTest, ALongSettingIsWrittenAsPartsThatSetTheSame) {
  const std::string folders(110, 'D');
  const Lines lines = {
      "SET WINDIR=C:\\WINDOWS",
      "@SET PATH=C:\\" + folders + ";%WINDIR%\\SYSTEM;%WINDIR%;C:\\UTIL;C:\\NET;C:\\TOOLS",
      "PATH %PATH%;C:\\" + folders + ";C:\\MORE",
      "ECHO %PATH%",
  };
  const ImportedTemplate imported = ImportBatchLines(lines, BootMenu{});
  std::map<std::string, std::string> expected, written;
  // The expected variables come from running the original lines through the oracle, not from a
  // hand-written PATH. The split settings take more lines than the original, so the two runs are
  // compared by their last line and the variables they leave, not line by line.
  const Lines done = DosBatchLines(lines, &expected);
  EXPECT_EQ(DosBatchLines(Generate(imported.lines, {}), &written).back(), done.back());
  EXPECT_EQ(written, expected);
  for (const std::string& line : imported.lines) EXPECT_LE(line.size(), LineCapacity);
  // "@SET PATH=C:\", the 110 letters and ";" make 124 characters. Only three of the 127 are left,
  // too few for %WINDIR%, so the cut falls before the name.
  EXPECT_EQ(imported.lines[1], " @SET PATH=C:\\" + folders + ";");  // not inside %WINDIR%
  EXPECT_EQ(FindingsOf(imported.findings),
            (std::vector<std::string>{
                "2 note: line is 172 characters long; written as 2 lines that set the same",
                "3 note: line is 133 characters long; written as 2 lines that set the same"}));
}

// The menu each random file shows comes from the oracle; the import's own
// item list is only how its sets are reached.
TEST(ImportOracleTest, RandomMenusWriteForEachSetWhatDosCarriedOut) {
  std::mt19937 random(21);
  for (int round = 0; round < 400; ++round) {
    const RandomMenu made = MakeBlockMenu(random);
    std::string label;
    for (const std::string& line : made.config) label += line + "\n";
    label += "--\n";
    for (const std::string& line : made.batch) label += line + "\n";
    SCOPED_TRACE(label);
    const BootMenu menu = ReadBootMenu(made.config);
    ASSERT_EQ(menu.kind, MenuKind::Blocks);
    const ImportedTemplate config = ImportConfigLines(made.config, menu);
    const ImportedTemplate batch = ImportBatchLines(made.batch, menu);
    // The generator makes only lines that the import can carry over, so a warning here would mean
    // something was given up. Notes are expected, for instance for blocks that no item chooses.
    for (const ImportFinding& finding : config.findings) EXPECT_FALSE(finding.warning);
    for (const ImportFinding& finding : batch.findings) EXPECT_FALSE(finding.warning);
    const DosMenu dos = DosBlockMenu(made.config);
    const std::array<int, 10> sets = SetItemsOf(menu);
    // Takes the import's item index and the oracle's name for the same choice, and compares both
    // files. DOS sets CONFIG before it runs the batch file, so the original gets that line put in
    // front; the template side brings its own.
    const auto expectSame = [&](int item, const std::string& choice) {
      EXPECT_EQ(NamesInUpperCase(Generate(config.lines, Only(item))),
                DosConfigLines(made.config, choice));
      Lines original = made.batch;
      original.insert(original.begin(), "@SET CONFIG=" + choice);
      EXPECT_EQ(DosBatchLines(Generate(batch.lines, Only(item))), DosBatchLines(original));
    };
    // Set k has to hold the k-th choice that DOS shows. Choices past the ninth have no set and are
    // not checked here.
    for (std::size_t k = 1; k <= dos.choices.size() && k < 10; ++k) {
      SCOPED_TRACE("set " + std::to_string(k));
      ASSERT_GE(sets[k], 0);
      expectSame(sets[k], dos.choices[k - 1]);
    }
    // With choices, set 0 is in use and one further set for each choice up to nine: 4 choices
    // leave 9 - 4 = 5 sets alone, 12 leave none. Without choices all ten are left alone.
    EXPECT_EQ(std::count(sets.begin(), sets.end(), LeftAlone),
              dos.choices.empty() ? 10 : 9 - std::min<std::ptrdiff_t>(9, dos.choices.size()));
    if (!dos.choices.empty()) {
      SCOPED_TRACE("hands-off");
      EXPECT_EQ(sets[0], menu.defaultItem);
      expectSame(menu.defaultItem, dos.defaultChoice);
    }
    // Ends after the first failing round, so that the output shows one menu instead of hundreds.
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(ImportOracleTest, RandomDigitLinesWriteForEachChoiceWhatDosCarriedOut) {
  std::mt19937 random(12);
  const auto pick = [&](int n) { return static_cast<int>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    Lines lines;
    for (int i = 1 + pick(10); i > 0; --i) {
      switch (pick(6)) {
        case 0:
          lines.push_back("MENU " + std::to_string(pick(10)) + " - Text");
          break;
        case 1:
          lines.push_back("MENUDEFAULT=" + std::to_string(pick(10)) + ",3");
          break;
        case 2:
          lines.push_back(pick(3) == 0
                              ? "L" + std::to_string(i) + "=X"
                              : "SHELL=C:\\COMMAND.COM /P=C:\\S" + std::to_string(i) + ".BAT");
          break;
        default: {
          // One to three digits, possibly repeated, as in "33?". The line's number i is part of
          // its name, so the lines of one file stay distinct.
          std::string digits;
          for (int d = 1 + pick(3); d > 0; --d) digits += static_cast<char>('0' + pick(10));
          lines.push_back(digits + (pick(4) ? "?L" : "?SHELL=S") + std::to_string(i) +
                          (pick(2) ? "=Y" : ".BAT"));
        }
      }
    }
    std::string label;
    for (const std::string& line : lines) label += line + "\n";
    SCOPED_TRACE(label);
    const BootMenu menu = ReadBootMenu(lines);
    const DosMenu dos = DosDigitMenu(lines);
    // Only digit lines contain a "?" in these files, so its presence decides whether there is a
    // menu; MENU and MENUDEFAULT= lines alone do not make one.
    const bool shown = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find('?') != std::string::npos;
    });
    ASSERT_EQ(menu.kind, shown ? MenuKind::Digits : MenuKind::None);
    if (!shown) continue;
    const ImportedTemplate imported = ImportConfigLines(lines, menu);
    const std::array<int, 10> sets = SetItemsOf(menu);
    const auto expectSame = [&](int item, const std::string& choice) {
      // The import moves SHELL= lines to the end and writes some ".BAT" names in small letters.
      // Both sides go through the same two helpers, so these intended differences do not count as
      // failures.
      EXPECT_EQ(NamesInUpperCase(ShellLast(Generate(imported.lines, Only(item)))),
                NamesInUpperCase(ShellLast(DigitConfigLines(lines, choice[0]))));
    };
    for (const std::string& choice : dos.choices) {
      SCOPED_TRACE("choice " + choice);
      // A choice is a single digit and also the number of its set. Set 0 may hold EveryOptionOff,
      // which passes this check because it is a real start and not a set left alone.
      ASSERT_NE(sets[choice[0] - '0'], LeftAlone);
      expectSame(sets[choice[0] - '0'], choice);
    }
    SCOPED_TRACE("hands-off " + dos.defaultChoice);
    EXPECT_EQ(DefaultSetOf(menu), static_cast<std::size_t>(dos.defaultChoice[0] - '0'));
    // The default may be EveryOptionOff; the run then has no letter on, and the lines for choice 0
    // have to match what the oracle gives for "0".
    expectSame(menu.defaultItem, dos.defaultChoice);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace quentaro
