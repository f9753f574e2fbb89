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
  EXPECT_EQ(EscapeControlBytes("\xc3\xa9\x80"), "\xc3\xa9\x80");  // other bytes stay
  EXPECT_EQ(EscapeControlBytes("\n\t"), "\\x0A\\x09");
}

}  // namespace
}  // namespace quentaro::platform
