/*
 * Stateless text helpers; the number formatter is the involved one. It lays the digits out in a
 * fixed field, then trades leading blanks for commas, "$" and parentheses in that order, so each
 * mark gets only the room left by those before it.
 */
#include "services/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quentaro {

std::string UpperText(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(UpCase(static_cast<std::uint8_t>(c)));
  return result;
}

CountedString<255> UpperCase(std::string_view text) {
  return UpperText(text.substr(0, 255));
}

CountedString<255> PadTo(std::string_view text, std::uint8_t n, char fill) {
  std::string result(text.substr(0, n));
  result.resize(n, fill);
  return result;
}

// Returns a view, so the chosen text must outlive the result.
std::string_view ChooseText(bool condition, std::string_view a, std::string_view b) {
  return condition ? a : b;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

void DefaultExtension(CountedString<79>& name, const CountedString<4>& extension) {
  if (name.View().find('.') != std::string_view::npos) return;
  std::string extended = name.Str();
  extended += '.';
  extended += extension.View();
  name.Assign(extended);
}

CountedString<40> FormatNumber(double value, std::int16_t width, std::uint16_t decimals) {
  const bool dollar = width < 0;
  const int fieldWidth = std::abs(static_cast<int>(width));

  // Fixed-point text of the magnitude, right-aligned in the field.
  char digits[400];
  // With at most 60 decimals even the largest double, 309 digits before the point, fits the
  // buffer.
  const int precision = decimals > 60 ? 60 : decimals;
  std::snprintf(digits, sizeof digits, "%*.*f", fieldWidth, precision, std::fabs(value));
  std::string text = std::string(digits).substr(0, 40);

  // Separators: each "," takes the place of one leading blank.
  auto at = [&text](int position) { return text[static_cast<std::size_t>(position - 1)]; };
  int k = decimals == 0 ? fieldWidth - 3 : fieldWidth - decimals - 4;
  // Works from the right; k moves by 4 because an insertion shifts the digits before it one place
  // left. 1234567.5 with width 12 and 2 decimals: k = 6 gives " 1234,567.50", k = 2 gives
  // "1,234,567.50".
  while (k > 0) {
    if (k <= static_cast<int>(text.size()) && at(k) != ' ' && text.front() == ' ') {
      // Insert "," after position k and give up the first (blank) character.
      const std::size_t position = static_cast<std::size_t>(k);
      text = text.substr(1, position - 1) + ',' + text.substr(position);
    }
    k -= 4;
  }

  const std::size_t firstDigit = text.find_first_not_of(' ');
  if (dollar && !text.empty() && text.front() == ' ' && firstDigit != std::string::npos) {
    text[firstDigit - 1] = '$';
  }

  // Needs two leading blanks: one is dropped to make room for ")", the other becomes "(". So -5 in
  // width 6 without decimals gives "   (5)", still six characters.
  if (value < 0 && text.size() >= 2 && text[1] == ' ') {
    text.erase(0, 1);
    const std::size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos && first > 0) text[first - 1] = '(';
    text += ')';
  }
  return text;
}

std::string InProse(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

}  // namespace quentaro
