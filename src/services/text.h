// Small pure helpers on texts and numbers shared by the modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/counted_string.h"

namespace quentaro {

// a..z become A..Z; every other code stays.
constexpr std::uint8_t UpCase(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// Every a..z becomes A..Z; all other bytes stay.
std::string UpperText(std::string_view text);
// The same, cut to 255 characters.
CountedString<255> UpperCase(std::string_view text);

// The text cut or filled up with fill to exactly n characters.
CountedString<255> PadTo(std::string_view text, std::uint8_t n, char fill);

std::string_view ChooseText(bool condition, std::string_view a, std::string_view b);

bool IsDigit(char c);

// Names joined as a sentence joins them: "A", "A and B", "A, B and C".
std::string InProse(const std::vector<std::string>& names);

// Appends "." and the extension when the name holds no "." anywhere.
void DefaultExtension(CountedString<79>& name, const CountedString<4>& extension);

// The value in fixed-point notation, right-aligned in width, with thousands
// separators where leading blanks give room, "$" for a negative width and
// parentheses around negative values.
CountedString<40> FormatNumber(double value, std::int16_t width, std::uint16_t decimals);

// Removes leading and trailing blanks (code 32 only).
template <std::size_t N>
void TrimBlanks(CountedString<N>& text) {
  std::string_view v = text.View();
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  text.Assign(std::string(v));
}

}  // namespace quentaro
