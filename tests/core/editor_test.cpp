#include "core/editor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/driver.h"
#include "core/option_store.h"
#include "platform/files.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "support/data_file.h"
#include "support/editor_support.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "support/temp_drive.h"
#include "windows/item_list.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {
namespace {

using fake::CaptureKey;
using fake::OnLetters;

class EditorTest : public OptionEditorTest {
 protected:
  // The base SetUp runs first and these values are laid over it. A and N are on, so tests that
  // switch nothing else expect "AN" from OnLetters. Set 2 holds B and Z, neither of which is on at
  // the start, so loading it changes what is shown.
  void SetUp() override {
    OptionEditorTest::SetUp();
    OptionOf('A') = {1, 0, "Expanded memory"};
    OptionOf('B') = {0, 0, "Mouse driver"};
    OptionOf('N').flag = 1;  // on, but without a description
    // This text has exactly 29 characters, the most a description holds, so the layout test also
    // covers a full field.
    OptionOf('Z') = {0, 0, "Twenty-nine characters long.."};
    SetOf('2').name = "Network";
    SetOf('2').flags['B' - 'A'] = 1;
    SetOf('2').flags['Z' - 'A'] = 1;
    RunAborted = false;
    RebootRequested = true;  // the editor starts by clearing it
  }

  // Runs the editor on keys (captures where CaptureKey stands), ending with F3.
  void Run(std::vector<std::uint16_t> keys, std::uint16_t last = fake::key::F(3)) {
    // The ending key goes in last because every key must be queued before RunEditor starts.
    // Without it the editor would have no key that ends it. The vector is taken by value, so the
    // caller's list stays as it was.
    keys.push_back(last);
    fake::PushKeyWords(keys);
    RunEditor();
  }
};

// The screen the editor must show, built from its layout rather than from
// the editor's code: frame, separators, key bar, headings, date, 26 lines.
struct Expected {
  // EditorLayout must fill the 25 rows to 80 cells before Put is used, since Put overwrites
  // existing cells and does not extend a row.
  std::string text[25];
  std::vector<std::uint8_t> attrs[25];

  // Writes text and attribute together, one cell per byte. The range is not checked, so col plus
  // the length of s must stay within 80.
  void Put(int row, int col, std::string_view s, std::uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      text[row][col + i] = s[i];
      attrs[row][col + i] = attr;
    }
  }
};

// Builds the expected screen from the options as they stand at the call, so it has to be called
// while they are still as the editor showed them. Later Put calls overwrite earlier ones, which
// makes the order of the steps matter.
Expected EditorLayout(bool colour) {
  // A colour pair carries the colour attribute in its high byte and the mono attribute in its low
  // byte: 0x1F07 gives 0x1F in colour and 0x07 otherwise.
  const auto pick = [colour](ColorPair pair) {
    return static_cast<std::uint8_t>(colour ? pair >> 8 : pair & 0xFF);
  };
  const std::uint8_t body = pick(0x1F07);
  // Clearing bit 3 takes the brightness off the foreground: 0x1F becomes 0x17, while the mono 0x07
  // has no such bit and stays the same.
  const std::uint8_t dimmed = body & 0xF7;  // the key bar ends with its bright part off
  Expected e;
  for (int row = 0; row < 25; ++row) {
    e.text[row] = std::string(80, ' ');
    e.attrs[row] = std::vector<std::uint8_t>(80, body);
  }
  e.Put(0, 0, "\xD5" + std::string(78, '\xCD') + "\xB8", body);
  e.Put(24, 0, "\xD4" + std::string(78, '\xCD') + "\xBE", body);
  for (int row = 1; row < 24; ++row) {
    e.Put(row, 0, "\xB3", body);
    e.Put(row, 79, "\xB3", body);
  }
  // The separators come after the side lines because their end pieces replace the plain sides at
  // columns 0 and 79 of rows 2 and 22.
  for (int row : {2, 22}) e.Put(row, 0, "\xC3" + std::string(78, '\xC4') + "\xB4", body);

  int col = 3;  // the key bar's 74 visible characters, centred
  for (const auto& [key, label] : {std::pair<const char*, const char*>{"F1", " Help  "},
                                   {"F2", " Option Menu  "},
                                   {"F3", " Save  "},
                                   {"F4", " Reboot  "},
                                   {"A..Z", " Toggle Option  "},
                                   {"Esc", " Abort"}}) {
    // Setting bit 3 makes the key names bright. In colour the body is bright already and 0x1F
    // stays 0x1F; in mono 0x07 becomes 0x0F.
    e.Put(1, col, key, body | 0x08);
    col += static_cast<int>(std::strlen(key));
    e.Put(1, col, label, dimmed);
    col += static_cast<int>(std::strlen(label));
  }
  // Checks the table above against the centring: 3 + 74 = 77 leaves three columns on the right as
  // well. A changed label that upsets the sum is reported here, before the cells are compared.
  EXPECT_EQ(col, 77);
  e.Put(4, 28, "Veltrano  ( Vers: 2.3 )", dimmed);
  const std::string second =
      "Pick the options for the next start; F3 writes CONFIG.SYS and AUTOEXEC.BAT";
  // The line has 74 characters, so it starts at column (80 - 74) / 2 = 3.
  e.Put(5, static_cast<int>((80 - second.size()) / 2), second, dimmed);
  e.Put(23, 29, "Monday January 4, 1993", dimmed);

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // Two columns of 13 letters share rows 7 to 19: 'A' is 65 - 58 = 7 and 'M' is 77 - 58 = 19,
    // then 'N' is 78 - 71 = 7 again and 'Z' is 90 - 71 = 19.
    const int row = letter <= 'M' ? letter - 58 : letter - 71;
    const int anchor = letter <= 'M' ? 5 : 43;
    const OptionEntry& option = OptionOf(letter);
    // The check mark and the description follow the flag, while the letter between them follows
    // whether there is a description. N, which is on but has no text, therefore shows both rules
    // at once.
    const std::uint8_t state = pick(option.flag != 0 ? 0x1E0F : 0x1707);
    e.Put(row, anchor - 2, option.flag != 0 ? "\xFB" : " ", state);
    e.Put(row, anchor, std::string(1, letter) + ":",
          pick(option.description.Empty() ? 0x1007 : 0x1F0F));
    std::string description = option.description.Str();
    // Padding to 30 gives the whole field the state's attribute, including the cells behind a
    // short or empty description.
    description.resize(30, ' ');
    e.Put(row, anchor + 3, description, state);
  }
  return e;
}

void ExpectScreen(const fake::KeyMoment& image, const Expected& expected, const char* label) {
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(image.screen.Text(row, 0, 80), expected.text[row]) << label << " row " << row;
    for (int col = 0; col < 80; ++col) {
      // The casts to int make a failure print numbers; a std::uint8_t would be printed as a
      // character.
      EXPECT_EQ(int(image.screen.Attr(row, col)), int(expected.attrs[row][col]))
          << label << " row " << row << " col " << col;
    }
  }
}

TEST_F(EditorTest, ScreenMatchesTheLayoutCellForCell) {
  for (DisplayKindCode kind : {Color, Monochrome, BlackWhite}) {
    DisplayKind = kind;
    fake::RecordOnCaptureKey();  // forgets the moments of the kind before
    // The capture comes before the F3 that Run adds, so the copy shows the editor still open and
    // untouched by any key.
    Run({CaptureKey});
    ASSERT_EQ(fake::KeyMoments().size(), 1u);
    ExpectScreen(fake::KeyMoments()[0], EditorLayout(kind == Color),
                 kind == Color ? "colour" : "mono");
    EXPECT_EQ(fake::KeyMoments()[0].helpContext, EditorHelpTopic);
  }
}

TEST_F(EditorTest, EndingKeysLeaveTheFlagsForTheDriver) {
  struct Case {
    std::uint16_t key;
    bool aborted;
    bool reboot;
  };
  const Case cases[] = {
      {fake::key::F(3), false, false},
      {fake::key::F(4), false, true},
      {fake::key::Esc, true, false},
      {fake::key::Extended(ScanAltF4), true, true},
  };
  for (const Case& c : cases) {
    RunAborted = !c.aborted;
    RebootRequested = !c.reboot;
    fake::PushKeyWords({c.key});
    RunEditor();
    EXPECT_EQ(RunAborted, c.aborted) << c.key;
    EXPECT_EQ(RebootRequested, c.reboot) << c.key;
    EXPECT_EQ(WindowDepth, 0);
  }
}

TEST_F(EditorTest, LettersToggleInEitherCaseWithAMessage) {
  Run({fake::key::Char('b'), CaptureKey, fake::key::Char('A'), CaptureKey});
  ASSERT_EQ(fake::KeyMoments().size(), 2u);
  // B is on row 66 - 58 = 8. Columns 3 to 7 hold the check mark, a blank, the letter with its
  // colon, and a blank.
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(8, 0, 80).substr(3, 5), "\xFB B: ");
  EXPECT_NE(fake::KeyMoments()[0].screen.Text(24, 0, 80).find(" Option B is now ON  "),
            std::string::npos)
      << fake::KeyMoments()[0].screen.Text(24, 0, 80);
  EXPECT_EQ(fake::KeyMoments()[1].screen.Text(7, 0, 80).substr(3, 2), "  ");
  // "OFF " and the "ON  " above are padded to the same width, and the message appears in the
  // bottom frame line, row 24.
  EXPECT_NE(fake::KeyMoments()[1].screen.Text(24, 0, 80).find(" Option A is now OFF "),
            std::string::npos);
  // A went off and B came on; N is still on from SetUp, untouched by either key.
  EXPECT_EQ(OnLetters(), "BN");
}

TEST_F(EditorTest, DigitsLoadSetsWithoutAQuestion) {
  Run({fake::key::Char('2'), CaptureKey, fake::key::Char('7'), CaptureKey});
  ASSERT_EQ(fake::KeyMoments().size(), 2u);
  EXPECT_NE(fake::KeyMoments()[0].screen.Text(24, 0, 80).find(" Network Loaded "),
            std::string::npos);
  // An empty name leaves the blank before it and the blank after it side by side. The frame
  // characters at both ends show that nothing else is printed.
  EXPECT_NE(fake::KeyMoments()[1].screen.Text(24, 0, 80).find("\xCD  Loaded \xCD"),
            std::string::npos)
      << fake::KeyMoments()[1].screen.Text(24, 0, 80);
  // Loading replaces the current flags instead of adding to them: A and N from SetUp are gone too.
  EXPECT_EQ(OnLetters(), "");  // set 7 was never saved
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(8, 0, 80).substr(3, 1), "\xFB");
}

TEST_F(EditorTest, ControlKeysEditTheirLettersDescription) {
  struct Case {
    std::uint16_t key;
    char letter;
  };
  // Enter, Tab and Backspace are Ctrl+M, Ctrl+I and Ctrl+H.
  const Case cases[] = {{fake::key::Ctrl('B'), 'B'},
                        {fake::key::Enter, 'M'},
                        {fake::key::Tab, 'I'},
                        {fake::key::Backspace, 'H'}};
  for (const Case& c : cases) {
    // Drops the copies of the case before, so that index 0 below belongs to this letter.
    fake::RecordOnCaptureKey();
    OptionOf(c.letter).description = "";
    // Ctrl+Y empties the field, then the new text, Enter ends the field.
    std::vector<std::uint16_t> keys = {c.key, CaptureKey, fake::key::Ctrl('Y')};
    for (char ch : std::string("New text")) keys.push_back(fake::key::Char(ch));
    // This Enter closes the field and the F3 from Run then ends the editor. In the second case the
    // same key has both meanings: the first Enter opens M's field and the last one closes it.
    keys.push_back(fake::key::Enter);
    Run(keys);
    EXPECT_EQ(OptionOf(c.letter).description.Str(), "New text") << c.letter;
    ASSERT_EQ(fake::KeyMoments().size(), 1u);
    EXPECT_EQ(fake::KeyMoments()[0].helpContext, DescriptionHelpTopic);
    EXPECT_NE(fake::KeyMoments()[0].screen.Text(24, 0, 80).find(std::string(" Editing option ") +
                                                                c.letter + " "),
              std::string::npos);
  }
}

TEST_F(EditorTest, ADescriptionEndsByItselfAtItsTwentyNinthCharacter) {
  // The field is 30 columns wide but the description holds 29 characters:
  // the 29th ends the field, so the 30th "x" is the editor's key again.
  std::vector<std::uint16_t> keys = {fake::key::Ctrl('C')};
  for (int i = 0; i < 30; ++i) keys.push_back(fake::key::Char('x'));
  Run(keys);
  EXPECT_EQ(OptionOf('C').description.Str(), std::string(29, 'x'));
  EXPECT_TRUE(OptionOf('D').description.Empty());
  // A and N were on before; X was switched on by the thirtieth key, which reached the editor after
  // the field had closed.
  EXPECT_EQ(OnLetters(), "ANX");
}

TEST_F(EditorTest, KeysWithoutAMeaningBeep) {
  const int before = fake::SoundPatterns();
  Run({fake::key::Char('#'), fake::key::F(5), fake::key::Up});
  // The count is taken as a difference because sounds may have been counted earlier. The F3 added
  // by Run lies within it, so ending the editor must not beep.
  EXPECT_EQ(fake::SoundPatterns() - before, 3);
  EXPECT_EQ(OnLetters(), "AN");
}

TEST_F(EditorTest, TheWindowClosesOnTheScreenFromBefore) {
  fake::PutText(10, 10, "underneath", 0x4E);
  const std::string before = fake::ScreenRowText(10);
  // Toggling an option first makes the editor draw a message, so the window closes after a change
  // and not just after opening.
  Run({fake::key::Char('c')});
  EXPECT_EQ(fake::ScreenRowText(10), before);
  EXPECT_EQ(WindowDepth, 0);
}

// ---- The question before the save ----

// A real drive with a data file on it, loaded; the screen double answers.
class SaveQuestionTest : public OptionEditorTest {
 protected:
  // The data file belongs in the current folder, WORK. The path kept here is the host's path to
  // it, while the box names it as C:\WORK\KELMAR.DAT.
  void SetUp() override {
    OptionEditorTest::SetUp();
    drives_ = testing_support::MapTempDrives("C", "WORK", "C:\\");
    path_ = drives_.Path('C', "WORK/KELMAR.DAT");
  }
  void TearDown() override {
    testing_support::RemoveTempDrives(drives_);
    OptionEditorTest::TearDown();
  }

  // The question's answer to key, photographed before the key.
  SaveAnswer Answer(std::uint16_t key) {
    fake::RecordOnCaptureKey();
    fake::PushLaterKey(CaptureKey);
    fake::PushLaterKey(key);
    return EditorSaveAnswer();
  }
  std::string Shown() const {
    return fake::KeyMoments().empty() ? "" : fake::KeyMoments()[0].screen.Dump();
  }

  testing_support::TempDrives drives_;
  std::string path_;
};

bool Shows(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// After a load that failed, only Y lets the run write; every other answer
// that closes the box goes back to the editor, and keys it does not take
// are passed over.
TEST_F(SaveQuestionTest, AfterAFailedLoadOnlyYWrites) {
  struct AnswerCase {
    std::vector<std::uint16_t> keys;
    SaveAnswer answer;
  };
  constexpr SaveAnswer Write = SaveAnswer::Write;
  constexpr SaveAnswer Back = SaveAnswer::BackToEditor;
  const AnswerCase cases[] = {
      {{fake::key::Char('Y')}, Write},
      {{fake::key::Char('y')}, Write},
      {{fake::key::Char('N')}, Back},
      {{fake::key::Char('n')}, Back},
      {{fake::key::Enter}, Back},
      {{fake::key::Esc}, Back},
      {{fake::key::Char('x'), fake::key::F(3), fake::key::Char(' '), fake::key::Char('y')}, Write},
  };
  testing_support::WriteHostFile(path_, testing_support::DataFile::EveryByte(1).Bytes());
  chmod(path_.c_str(), 0444);  // the load asks to read and write: refused
  testing::internal::CaptureStderr();
  LoadOptionStore();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(DataFileLoadFailed);
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.keys.front());
    fake::RecordOnCaptureKey();
    std::vector<std::uint16_t> keys = {CaptureKey};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    for (const std::uint16_t key : keys) fake::PushLaterKey(key);
    EXPECT_EQ(EditorSaveAnswer(), c.answer);
    EXPECT_EQ(fake::KeysLeft(), 0u);
    EXPECT_EQ(WindowDepth, 0);
    const std::string screen = Shown();
    for (const char* line :
         {"The data file could not be read:", "C:\\WORK\\KELMAR.DAT",
          "every description and option set it holds is lost,", "Save anyway?  Yes  No"}) {
      EXPECT_TRUE(Shows(screen, line)) << line << "\n" << screen;
    }
  }
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(testing_support::ReadHostFile(path_), testing_support::DataFile::EveryByte(1).Bytes());
}

// A data file as the load read it needs no question; one changed or made
// since is named, and only Y writes over it.
TEST_F(SaveQuestionTest, AFileChangedOrMadeSinceTheLoadIsAskedAbout) {
  struct ChangeCase {
    const char* what;
    bool thereAtLoad;
    bool changed;
    const char* says;
  };
  const ChangeCase cases[] = {
      {"as it was", true, false, nullptr},
      {"changed", true, true, "has been changed by another run since the editor read it."},
      {"made", false, true, "has been made by another run since the editor started."},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path_.c_str());
    if (c.thereAtLoad)
      testing_support::WriteHostFile(path_, testing_support::DataFile::EveryByte(1).Bytes());
    LoadOptionStore();
    if (c.changed)
      testing_support::WriteHostFile(path_, testing_support::DataFile::EveryByte(2).Bytes());
    if (c.says == nullptr) {
      fake::RecordOnCaptureKey();
      EXPECT_EQ(EditorSaveAnswer(), SaveAnswer::Write);
      EXPECT_EQ(fake::KeyMoments().size(), 0u);  // no key was read: no box
      continue;
    }
    EXPECT_EQ(Answer(fake::key::Esc), SaveAnswer::BackToEditor);
    EXPECT_TRUE(Shows(Shown(), c.says)) << Shown();
    EXPECT_TRUE(Shows(Shown(), "C:\\WORK\\KELMAR.DAT")) << Shown();
    EXPECT_EQ(Answer(fake::key::Char('Y')), SaveAnswer::Write);
  }
}

// A save refused at the question goes back to the editor with the edits
// kept, nothing written and the lock given up; the editor's own Esc then
// drops them, or a later F3 answered Y saves them.
TEST_F(SaveQuestionTest, AnswersButYGoBackToTheEditorWithTheEditsKept) {
  using fake::key::Char;
  struct EndCase {
    const char* what;
    std::vector<std::uint16_t> keys;  // after b, F3, N and c, F3, Esc
    SaveAnswer answer;
    bool aborted;
  };
  const EndCase cases[] = {
      {"the editor's Esc", {fake::key::Esc}, SaveAnswer::Write, true},
      {"F3 and Y", {fake::key::F(3), Char('y')}, SaveAnswer::Write, false},
  };
  const std::string other = testing_support::DataFile::EveryByte(2).Bytes();
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::WriteHostFile(path_, testing_support::DataFile::EveryByte(1).Bytes());
    LoadOptionStore();
    testing_support::WriteHostFile(path_, other);  // another run saves meanwhile
    std::vector<std::uint16_t> keys = {Char('b'), fake::key::F(3), Char('n'),      CaptureKey,
                                       Char('c'), fake::key::F(3), fake::key::Esc, CaptureKey};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    fake::RecordOnCaptureKey();
    for (const std::uint16_t key : keys) fake::PushLaterKey(key);
    EXPECT_EQ(RunEditorToItsEnd(), c.answer);
    EXPECT_EQ(RunAborted, c.aborted);
    EXPECT_EQ(fake::KeysLeft(), 0u);
    ASSERT_EQ(fake::KeyMoments().size(), 2u);
    for (const fake::KeyMoment& moment : fake::KeyMoments()) {
      const std::string screen = moment.screen.Dump();
      EXPECT_TRUE(Shows(screen, "Veltrano  ( Vers: 2.3 )")) << screen;
      EXPECT_TRUE(Shows(screen, " Nothing was saved ")) << screen;
      EXPECT_FALSE(Shows(screen, "Save anyway?")) << screen;
    }
    // Every option was on in the file loaded: b and c turned two off.
    EXPECT_EQ(
        fake::KeyMoments()[0].screen.Text(7, 3, 1) + fake::KeyMoments()[0].screen.Text(8, 3, 1),
        "\xFB ");
    EXPECT_EQ(
        fake::KeyMoments()[1].screen.Text(8, 3, 1) + fake::KeyMoments()[1].screen.Text(9, 3, 1),
        "  ");
    EXPECT_EQ(OptionOf('A').flag, 1);
    EXPECT_EQ(OptionOf('B').flag, 0);
    EXPECT_EQ(OptionOf('C').flag, 0);
    EXPECT_EQ(testing_support::ReadHostFile(path_), other);
    platform::ReleaseDataFileLocks();
  }
}

// Without a terminal nobody can answer: the lines go to standard error, the
// answer is N, and the end of the run says why nothing was written.
TEST_F(SaveQuestionTest, WithoutATerminalNothingIsWritten) {
  testing_support::MakeHostFolder(path_);  // a folder where the data file belongs
  testing::internal::CaptureStderr();
  LoadOptionStore();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(DataFileLoadFailed);
  platform::BoxesOnScreen = [] { return false; };
  testing::internal::CaptureStderr();
  const SaveAnswer answer = EditorSaveAnswer();
  const std::string lines = testing::internal::GetCapturedStderr();
  platform::BoxesOnScreen = [] { return true; };
  EXPECT_EQ(answer, SaveAnswer::WriteNothing);
  EXPECT_EQ(lines,
            "quentaro: The data file could not be read:\n"
            "quentaro: C:\\WORK\\KELMAR.DAT\n"
            "quentaro: Saving replaces it with what the editor shows:\n"
            "quentaro: every description and option set it holds is lost,\n"
            "quentaro: and CONFIG.SYS and AUTOEXEC.BAT are written anew.\n"
            "quentaro: Save anyway? Yes No: N\n");
}

}  // namespace
}  // namespace quentaro
