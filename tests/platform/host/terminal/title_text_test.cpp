// The terminal title's text: nothing in it may end the title sequence or
// start another one.
#include "platform/host/terminal/title_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quentaro::platform {
namespace {

// Each refused byte becomes one question mark, so the two-byte C1 control gives two and the
// surrogate three. Without UTF-8, bytes 0x9B and 0x9D are still replaced, while 0xFC passes as a
// letter.
TEST(TitleTextTest, ControlsAndBrokenCharactersBecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string title;
    bool utf8;
    std::string sent;
  };
  // Some literals are split before the b because a hex escape takes in every hex digit after it.
  const Case cases[] = {
      {"plain", "quentaro - C: folder /srv/dos", true, "quentaro - C: folder /srv/dos"},
      {"BEL, which ends the sequence", "a\ab", true, "a?b"},
      {"Esc and ST", "a\x1B\\b", true, "a?\\b"},
      {"a newline and DEL", "a\nb\x7F", true, "a?b?"},
      {"UTF-8 letters", "/home/j\xC3\xBCrgen/\xE2\x82\xAC", true,
       "/home/j\xC3\xBCrgen/\xE2\x82\xAC"},
      {"UTF-8 C1 control (CSI), byte by byte",
       "a\xC2\x9B"
       "b",
       true, "a??b"},
      {"a lone C1 byte in UTF-8",
       "a\x9C"
       "b",
       true, "a?b"},
      {"a cut character", "a\xE2\x82", true, "a??"},
      {"an overlong slash", "a\xC0\xAF", true, "a??"},
      {"a surrogate", "\xED\xA0\x80", true, "???"},
      {"Latin-1 letters outside UTF-8", "j\xFCrgen", false, "j\xFCrgen"},
      {"C1 bytes outside UTF-8",
       "a\x9B\x9D"
       "b",
       false, "a??b"},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleText(c.title, c.utf8), c.sent) << c.what;
}

TEST(TitleTextTest, ALongTitleIsCutAtACharactersStart) {
  // Both titles here are 300 bytes long, so the test needs a TitleLimit below 300 to see a cut.
  EXPECT_EQ(TitleText(std::string(300, 'x'), true), std::string(TitleLimit, 'x'));
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  // Each euro sign takes three bytes, so the remainder is the part of a character that must be
  // dropped whole.
  EXPECT_EQ(TitleText(euros, true).size(), TitleLimit - TitleLimit % 3);
}

}  // namespace
}  // namespace quentaro::platform
