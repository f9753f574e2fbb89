/*
 * Runs the option editor on scripted keys and checks the Option Menu behind F2: loading, saving
 * and naming option sets, clearing the options and editing a description by letter. The fixture
 * fills the option store that the editor works on, and a test may change it further before a run.
 * Menu queues the keys and then runs the editor to its end, so the tests look at the store
 * afterwards and at the screens recorded for each CaptureKey. A second run in the same test goes
 * on from the store the first one left.
 */
#include "core/option_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/editor.h"
#include "core/option_store.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "support/editor_support.h"
#include "support/fake_platform.h"
#include "support/key_moments.h"
#include "windows/item_list.h"
#include "windows/overlay.h"
#include "windows/pick_menu.h"

namespace quentaro {
namespace {

using fake::CaptureKey;
using fake::OnLetters;

// Gives one key per character and no Enter, so a caller whose text does not fill the field has to
// add it.
std::vector<std::uint16_t> Typed(std::string_view text) {
  std::vector<std::uint16_t> keys;
  for (char ch : text) keys.push_back(fake::key::Char(ch));
  return keys;
}

class OptionSetsTest : public OptionEditorTest {
 protected:
  void SetUp() override {
    OptionEditorTest::SetUp();
    OptionOf('A') = {1, 0, "Memory manager"};
    OptionOf('C') = {1, 0, "CD-ROM driver"};
    SetOf('1').name = "Games";
    // Flags are indexed by letter from 0, so 'G' - 'A' is 6; the same rule holds in all the tests
    // below.
    SetOf('1').flags['G' - 'A'] = 1;
  }

  // The editor with F2 and then keys; F3 ends it. The keys come as the
  // program waits for them, so a question's flush of type-ahead keeps them.
  void Menu(std::vector<std::uint16_t> keys) {
    // The vector is a copy, so the caller's keys stay as they were. A test that leaves a window
    // open has to put the closing Esc into its own keys, because F3 comes directly after them.
    keys.insert(keys.begin(), fake::key::F(2));
    keys.push_back(fake::key::F(3));
    for (std::uint16_t key : keys) fake::PushLaterKey(key);
    RunEditor();
  }

  // Reads the bottom row, 24, of the last recorded screen. A run with at least one CaptureKey must
  // come first, since back() needs an element.
  static std::string MessageLineText() { return fake::KeyMoments().back().screen.Text(24, 0, 80); }
};

TEST_F(OptionSetsTest, TheMenuShowsItsFiveActionsWithHelpTopicTwo) {
  Menu({CaptureKey, fake::key::Esc});
  ASSERT_EQ(fake::KeyMoments().size(), 1u);
  const fake::KeyMoment& c = fake::KeyMoments()[0];
  EXPECT_EQ(c.helpContext, OptionMenuHelpTopic);
  EXPECT_EQ(c.screen.Text(1, 0, 80).substr(10, 21),
            "\xD5\xCD\xCD\x10 Option Menu \x11\xCD\xCD\xB8");
  const char* entries[] = {"Edit Description ", "Load Option Set  ", "Save Option Set  ",
                           "Name Option Set  ", "Clear All Options"};
  // The entries are padded to 17 cells, the length of "Clear All Options", so the comparison also
  // covers the blanks that fill the shorter ones.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(c.screen.Text(2 + i, 0, 80).substr(12, 17), entries[i]) << i;
}

TEST_F(OptionSetsTest, EscAtEveryLevelChangesNothing) {
  const std::vector<std::vector<std::uint16_t>> paths = {
      {fake::key::Esc},
      {fake::key::Char('l'), fake::key::Esc},
      {fake::key::Char('s'), fake::key::Esc},
      {fake::key::Char('n'), fake::key::Esc},
      {fake::key::Char('e'), fake::key::Esc},
  };
  // One copy serves all the paths: as none of them may change the store, each run must leave it
  // equal to this starting state.
  const OptionStoreRecord before = OptionStore;
  for (const auto& path : paths) {
    std::vector<std::uint16_t> keys = path;
    keys.push_back(CaptureKey);
    fake::RecordOnCaptureKey();
    Menu(keys);
    EXPECT_EQ(std::memcmp(&before, &OptionStore, sizeof before), 0) << path.size();
    ASSERT_EQ(fake::KeyMoments().size(), 1u);
    // No message: the bottom edge is whole.
    EXPECT_EQ(MessageLineText(), "\xD4" + std::string(78, '\xCD') + "\xBE") << path[0];
  }
}

TEST_F(OptionSetsTest, LoadAndSaveThroughTheChooser) {
  Menu({fake::key::Char('l'), CaptureKey, fake::key::Char('1'), CaptureKey});
  ASSERT_EQ(fake::KeyMoments().size(), 2u);
  // Set n stands on row 3 + n, and the 22 cells are the digit, a blank and a name field of 20.
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(4, 0, 80).substr(22, 22), "1 Games               ");
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(3, 0, 80).substr(22, 22), "0 unnamed             ");
  EXPECT_EQ(OnLetters(), "G");
  EXPECT_NE(MessageLineText().find(" Games Loaded "), std::string::npos);

  // The save takes the options as they are now: G from the set just loaded and B switched on here.
  // Set 5 must therefore hold both.
  OptionOf('B').flag = 1;
  Menu({fake::key::Char('s'), fake::key::Char('5'), CaptureKey});
  EXPECT_EQ(SetOf('5').flags['B' - 'A'], 1);
  EXPECT_EQ(SetOf('5').flags['G' - 'A'], 1);
  EXPECT_TRUE(SetOf('5').name.Empty());
  // The message puts the set's name between two blanks. Set 5 has no name, so the blanks meet in
  // front of "Saved".
  EXPECT_NE(MessageLineText().find("\xCD  Saved \xCD"), std::string::npos) << MessageLineText();
}

// Every letter, the first and the last included, both ways.
TEST_F(OptionSetsTest, SaveAndLoadCarryEveryLetterFromAToZ) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    OptionOf(letter).flag = (letter == 'A' || letter == 'M' || letter == 'Z') ? 1 : 0;
    SetOf('7').flags[letter - 'A'] = OptionOf(letter).flag ^ 1;  // every flag changes
  }
  Menu({fake::key::Char('s'), fake::key::Char('7')});
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    EXPECT_EQ(SetOf('7').flags[letter - 'A'], OptionOf(letter).flag) << letter;
  }
  // The two loads use opposite halves of the alphabet. The second must switch A to M off as well
  // as N to Z on, so a load that only added letters would fail.
  for (char letter = 'A'; letter <= 'Z'; ++letter) SetOf('8').flags[letter - 'A'] = letter < 'N';
  Menu({fake::key::Char('l'), fake::key::Char('8')});
  EXPECT_EQ(OnLetters(), "ABCDEFGHIJKLM");
  for (char letter = 'A'; letter <= 'Z'; ++letter) SetOf('8').flags[letter - 'A'] = letter >= 'N';
  Menu({fake::key::Char('l'), fake::key::Char('8')});
  EXPECT_EQ(OnLetters(), "NOPQRSTUVWXYZ");
}

TEST_F(OptionSetsTest, NamingASetEditsOverTheRuler) {
  std::vector<std::uint16_t> keys = {fake::key::Char('n'), fake::key::Char('3'), CaptureKey};
  // Twenty characters fill the field, which then ends by itself.
  for (std::uint16_t k : Typed("Twenty characters!!!")) keys.push_back(k);
  // No Enter comes before this F2: the twentieth character has already closed the field, so the
  // key opens the menu again and the chooser can show the new name.
  keys.push_back(fake::key::F(2));
  keys.push_back(fake::key::Char('l'));
  keys.push_back(CaptureKey);
  keys.push_back(fake::key::Esc);
  Menu(keys);
  ASSERT_EQ(fake::KeyMoments().size(), 2u);
  // The box is 7 x 33 at row 9, column 23; the question on its row 2, and
  // the field (still empty) over the ruler at its row 4, column 6.
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(9, 0, 80).substr(23, 33),
            "\xDA" + std::string(31, '\xC4') + "\xBF");
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(11, 0, 80).substr(26, 27),
            "Enter Name for Option Set 3");
  EXPECT_EQ(fake::KeyMoments()[0].screen.Text(13, 0, 80).substr(29, 20), std::string(20, ' '));
  EXPECT_EQ(SetOf('3').name.Str(), "Twenty characters!!!");
  EXPECT_EQ(fake::KeyMoments()[1].screen.Text(6, 0, 80).substr(22, 22), "3 Twenty characters!!!");

  // Erasing the name makes the set unnamed again; its flags stay.
  SetOf('3').flags['Q' - 'A'] = 1;
  // Ctrl+Y empties the field. An empty field does not end by itself as a full one does, so Enter
  // is needed here.
  Menu({fake::key::Char('n'), fake::key::Char('3'), fake::key::Ctrl('Y'), fake::key::Enter,
        fake::key::F(2), fake::key::Char('l'), CaptureKey, fake::key::Esc});
  EXPECT_TRUE(SetOf('3').name.Empty());
  EXPECT_EQ(SetOf('3').flags['Q' - 'A'], 1);
  EXPECT_EQ(fake::KeyMoments().back().screen.Text(6, 0, 80).substr(22, 9), "3 unnamed");
}

// Only the two letters stand out: the ".." between them is in the box's
// own colour, as the question above them is.
TEST_F(OptionSetsTest, TheOptionToEditPromptShowsOnlyItsLettersBright) {
  Menu({fake::key::Char('e'), CaptureKey, fake::key::Esc});
  ASSERT_EQ(fake::KeyMoments().size(), 1u);
  const fake::ScreenImage& s = fake::KeyMoments()[0].screen;
  // The rows are searched for, so the test does not depend on where the box stands. The -1 stays
  // if a text is missing, and the ASSERTs then stop before it is used as a row.
  int questionRow = -1;
  int rangeRow = -1;
  for (int row = 0; row < 25; ++row) {
    if (s.Text(row, 0, 80).find("Option to Edit") != std::string::npos) questionRow = row;
    if (s.Text(row, 0, 80).find("A..Z") != std::string::npos) rangeRow = row;
  }
  ASSERT_GE(questionRow, 0);
  ASSERT_EQ(rangeRow, questionRow + 2);
  const int questionCol = static_cast<int>(s.Text(questionRow, 0, 80).find("Option to Edit"));
  const std::uint8_t body = s.Attr(questionRow, questionCol);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(s.Attr(questionRow, questionCol + i), body) << i;
  const int col = static_cast<int>(s.Text(rangeRow, 0, 80).find("A..Z"));
  // Bit 3 of a text attribute is the brightness of the foreground, so flipping it keeps the
  // colours. The six cells checked start one before the "A" and end one after the "Z", which also
  // catches brightness that spills over the edges.
  const std::uint8_t bright = body ^ 0x08;
  const std::uint8_t expected[] = {body, bright, body, body, bright, body};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.Attr(rangeRow, col - 1 + i), expected[i])
        << "cell " << i << " of \"" + s.Text(rangeRow, col - 1, 6) + "\"";
  }
}

TEST_F(OptionSetsTest, EditByLetterAndClearAll) {
  // The lower-case q must reach option Q. The capture before it records the screen while the
  // question is still waiting for a letter.
  std::vector<std::uint16_t> keys = {fake::key::Char('e'), CaptureKey, fake::key::Char('q')};
  for (std::uint16_t k : Typed("Printer")) keys.push_back(k);
  keys.push_back(fake::key::Enter);
  Menu(keys);
  ASSERT_EQ(fake::KeyMoments().size(), 1u);
  bool prompt = false;
  for (int row = 0; row < 25; ++row) {
    prompt = prompt || fake::KeyMoments()[0].screen.Text(row, 0, 80).find("Option to Edit") !=
                           std::string::npos;
  }
  EXPECT_TRUE(prompt);
  EXPECT_EQ(OptionOf('Q').description.Str(), "Printer");

  // Clearing switches the letters off but keeps what the user has typed: the descriptions and the
  // names of the sets must survive.
  Menu({fake::key::Char('c'), CaptureKey});
  EXPECT_EQ(OnLetters(), "");
  EXPECT_EQ(OptionOf('A').description.Str(), "Memory manager");
  EXPECT_EQ(SetOf('1').name.Str(), "Games");
  EXPECT_NE(MessageLineText().find(" All Options Cleared "), std::string::npos);
}

}  // namespace
}  // namespace quentaro
