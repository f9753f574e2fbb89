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

}  // namespace
}  // namespace quentaro::platform
