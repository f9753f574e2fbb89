#include "platform/host_text.h"

#include <gtest/gtest.h>

namespace quentaro::platform {
namespace {

TEST(HostTextTest, CodePageBytesBecomeUtf8) {
  EXPECT_EQ(HostTextOf("Mouse 1"), "Mouse 1");
  EXPECT_EQ(HostTextOf("\x81\xC4\xDB"), "\u00FC\u2500\u2588");  // u-umlaut, frame, block
  EXPECT_EQ(HostTextOf("\x01"), "\u263A");                      // the PC's smiley
  EXPECT_EQ(HostTextOf(std::string_view("\0A", 2)), " A");      // byte 0 shows as a blank
  EXPECT_EQ(HostTextOf(""), "");
}

TEST(EscapeControlBytesTest, ControlBytesAreShownAsHex) {
  EXPECT_EQ(EscapeControlBytes("C:\\WORK\\KELMAR.DAT"), "C:\\WORK\\KELMAR.DAT");
  EXPECT_EQ(EscapeControlBytes(std::string("A\x1b[2JB\x07\x7f\0Z", 10)),
            "A\\x1B[2JB\\x07\\x7F\\x00Z");
  EXPECT_EQ(EscapeControlBytes("\xc3\xa9"), "\xc3\xa9");  // other bytes stay
  EXPECT_EQ(EscapeControlBytes("\n\t"), "\\x0A\\x09");
}

// The bytes 0x80..0x9F are C1 controls where a terminal reads bytes (0x9B is
// CSI, as Esc "[" is); inside a UTF-8 character they are its continuation
// bytes and stay. The characters U+0080..U+009F are those controls again.
TEST(EscapeControlBytesTest, C1ControlsAreShownAsHexOutsideUtf8Characters) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"A\x9b"
       "2JB",
       "A\\x9B2JB"},                      // CSI alone
      {"\x80\x9f", "\\x80\\x9F"},         // both ends of the range
      {"\xa0\xff", "\xa0\xff"},           // other lone high bytes stay
      {"\xc3\xa9\x80", "\xc3\xa9\\x80"},  // a stray byte after a whole character
      {"\xe2\x80\xa6 \xe2\x82\xac", "\xe2\x80\xa6 \xe2\x82\xac"},  // "…" and the euro sign
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},  // four bytes, 0x9F and 0x80 inside
      {"\xe2\x80", "\xe2\\x80"},                 // a character cut short
      {"\xe9\x9b", "\xe9\\x9B"},                 // Latin-1 "e acute", then CSI
      {"\xc0\x9b", "\xc0\\x9B"},                 // an overlong form is no character
      {"\xed\xa0\x80", "\xed\xa0\\x80"},         // nor is a surrogate
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},            // U+009B, CSI as a character
      {"\xc2\x80", "\\xC2\\x80"},  // U+0080 and U+009F, both ends of them
      {"\xc2\x9f", "\\xC2\\x9F"},
      {"\xc2\xa0", "\xc2\xa0"},  // U+00A0 is no control
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.text), c.shown) << testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace quentaro::platform
