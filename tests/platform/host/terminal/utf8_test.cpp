#include "platform/host/terminal/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quentaro::platform {
namespace {

// Each lead byte's second-byte range at both of its edges, so that overlong
// forms, surrogates and code points above U+10FFFF are refused and their
// neighbours taken.
TEST(Utf8Test, OnlyWellFormedCharactersAreRead) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t code;
    std::size_t fitting;
    bool cutShort;
  };
  const Case cases[] = {
      {"\xC2\x80", 2, 0x80, 0, false},
      {"\xDF\xBF", 2, 0x7FF, 0, false},
      {"\xC1\xBF", 0, 0, 0, false},  // overlong
      {"\x80", 0, 0, 0, false},      // a continuation byte first
      {"\xF5\x80\x80\x80", 0, 0, 0, false},
      {"\xE0\xA0\x80", 3, 0x800, 0, false},
      {"\xE0\x9F\xBF", 0, 0, 1, false},  // overlong
      {"\xED\x9F\xBF", 3, 0xD7FF, 0, false},
      {"\xED\xA0\x80", 0, 0, 1, false},  // a surrogate
      {"\xEF\xBF\xBF", 3, 0xFFFF, 0, false},
      {"\xF0\x90\x80\x80", 4, 0x10000, 0, false},
      {"\xF0\x8F\xBF\xBF", 0, 0, 1, false},  // overlong
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 0, false},
      {"\xF4\x90\x80\x80", 0, 0, 1, false},  // above U+10FFFF
      {"\xE2\x96\x91x", 3, 0x2591, 0, false},
      {"\xE2\x96x", 0, 0, 2, false},
      {"\xE2\x96", 0, 0, 2, true},
      {"\xF0\x9F\x98", 0, 0, 3, true},
  };
  for (const Case& c : cases) {
    const Utf8Character read = ReadUtf8Character(c.bytes);
    const std::string shown = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(read.length, c.length) << shown;
    if (c.length != 0) {
      EXPECT_EQ(read.code, c.code) << shown;
    } else {
      EXPECT_EQ(read.fitting, c.fitting) << shown;
      EXPECT_EQ(read.cutShort, c.cutShort) << shown;
    }
  }
}

TEST(Utf8Test, ControlsAreC0DelAndC1) {
  for (const char32_t code : {0x00, 0x1F, 0x7F, 0x80, 0x9F})
    EXPECT_TRUE(IsControlCode(code)) << static_cast<unsigned>(code);
  for (const char32_t code : {0x20, 0x7E, 0xA0, 0x2591})
    EXPECT_FALSE(IsControlCode(code)) << static_cast<unsigned>(code);
}

}  // namespace
}  // namespace quentaro::platform
