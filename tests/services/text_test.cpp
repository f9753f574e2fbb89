/*
 * Covers the text helpers: number formatting, padding, upper case, default file extensions and
 * blank trimming, along with the CountedString type that carries their results. A recurring rule
 * is that text too long for its capacity is cut without an error, so several cases sit right at a
 * limit.
 */
#include "services/text.h"

#include <gtest/gtest.h>

namespace quentaro {
namespace {

struct NumberCase {
  double value;
  // A negative width asks for a dollar sign; its magnitude is the field width.
  std::int16_t width;
  std::uint16_t decimals;
  const char* expected;
};

std::ostream& operator<<(std::ostream& out, const NumberCase& c) {
  return out << "'" << c.value << "'"
             << " width " << c.width;
}

class FormatNumberTest : public testing::TestWithParam<NumberCase> {};

// Commas and the dollar sign use up leading blanks, so the result keeps its width. 1234567 in 10
// columns has three blanks and spends two on commas; 123456 in 6 columns has none and stays bare.
TEST_P(FormatNumberTest, FormatsLikeTheReport) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals).Str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatNumberTest,
    testing::Values(NumberCase{1234567, 10, 0, " 1,234,567"}, NumberCase{5, 1, 0, "5"},
                    NumberCase{2048, 4, 0, "2048"},  // no leading blank to give up
                    NumberCase{-1234.5, 12, 2, "  (1,234.50)"}, NumberCase{1992, 4, 0, "1992"},
                    NumberCase{0, 1, 0, "0"}, NumberCase{-5, 1, 0, "5"},  // no room for parentheses
                    NumberCase{1234, -7, 0, " $1,234"},  // dollar sign before the digits
                    NumberCase{12, 5, 0, "   12"}, NumberCase{123456, 6, 0, "123456"}));

TEST(TextTest, PadToCutsOrFills) {
  EXPECT_EQ(PadTo(std::string(35, 'x'), 30, ' ').Str(), std::string(30, 'x'));
  EXPECT_EQ(PadTo("", 30, '.').Str(), std::string(30, '.'));
  EXPECT_EQ(PadTo("ab", 4, ' ').Str(), "ab  ");
  EXPECT_EQ(PadTo("ab", 0, ' ').Str(), "");
}

// Bytes from 0x80 up must pass unchanged, even where a DOS code page has letters there. The result
// holds at most 255 characters.
TEST(TextTest, UpperCaseTouchesOnlyAsciiLetters) {
  const std::string input = "abz AZ 09 .,;\x80\x82\xE1\xFF";
  EXPECT_EQ(UpperCase(input).Str(), "ABZ AZ 09 .,;\x80\x82\xE1\xFF");
  EXPECT_EQ(UpperCase(std::string(300, 'a')).Length(), 255u);
}

TEST(TextTest, DefaultExtensionOnlyWithoutAnyDot) {
  CountedString<79> plain = "HELP";
  DefaultExtension(plain, "DAT");
  EXPECT_EQ(plain.Str(), "HELP.DAT");

  // A dot in a directory name counts as well, so this path gets no extension.
  CountedString<79> dottedDirectory = "C:\\A.B\\HELP";
  DefaultExtension(dottedDirectory, "DAT");
  EXPECT_EQ(dottedDirectory.Str(), "C:\\A.B\\HELP");

  // Only one character is free: the dot takes it and "DAT" is lost.
  CountedString<79> full = std::string(78, 'N');
  DefaultExtension(full, "DAT");
  EXPECT_EQ(full.Length(), 79u);
  EXPECT_EQ(full.Str(), std::string(78, 'N') + ".");
}

TEST(TextTest, SmallHelpers) {
  EXPECT_EQ(ChooseText(true, "on", "off"), "on");
  EXPECT_EQ(ChooseText(false, "on", "off"), "off");
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_TRUE(IsDigit('9'));
  EXPECT_FALSE(IsDigit('a'));
  EXPECT_FALSE(IsDigit('/'));

  // Trimming at the end stops at the tab, which also keeps the blank before it.
  CountedString<80> text = "  PATH \t ";
  TrimBlanks(text);
  EXPECT_EQ(text.Str(), "PATH \t");  // only code 32 is a blank
  CountedString<80> blanks = "    ";
  TrimBlanks(blanks);
  EXPECT_TRUE(blanks.Empty());
}

// The length is stored apart from the characters, so a shorter assignment leaves old bytes behind
// it, and View limits a stored length of 200 to the capacity of 29.
TEST(CountedStringTest, CutsToCapacityAndKeepsLayout) {
  CountedString<4> word = "**";
  word.Assign("A");
  EXPECT_EQ(word.Length(), 1u);
  EXPECT_EQ(word.chars[1], '*');  // bytes after the length keep what they held
  CountedString<29> description = std::string(40, 'd');
  EXPECT_EQ(description.Length(), 29u);
  description.length = 200;  // a damaged length byte never reads past the record
  EXPECT_EQ(description.View().size(), 29u);
}

}  // namespace
}  // namespace quentaro
