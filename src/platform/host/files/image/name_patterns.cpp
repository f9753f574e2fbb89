#include "platform/host/files/image/name_patterns.h"

#include <algorithm>

#include "platform/host/files/drives.h"

namespace quentaro::platform {

namespace {

// Enough positions to tell the names of a drive's root apart; the ones
// after them cost mtools more matching and save little.
constexpr std::size_t MostPositions = 12;

// Characters a short name may hold besides letters and digits.
constexpr std::string_view NameMarks = "!#$%&'()-@^_`{}~.";

// Characters that stand for themselves inside "[...]": not the negation,
// range and closing marks, and not "_", which the C locale's listing shows
// for any character it cannot show.
constexpr std::string_view PlainMarks = "#$%&'(){}@`~.";

bool IsAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsPlain(char c) {
  return IsAlphanumeric(c) || PlainMarks.find(c) != std::string_view::npos;
}

}  // namespace

bool PatternCanFind(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return IsAlphanumeric(c) || NameMarks.find(c) != std::string_view::npos;
  });
}

NamePattern PatternOf(const std::vector<std::string>& names) {
  NamePattern pattern;
  if (names.empty()) return pattern;
  std::size_t length = MostPositions;
  for (const std::string& name : names) length = std::min(length, name.size());
  pattern.positions.resize(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::string& allowed = pattern.positions[i];
    for (const std::string& name : names) {
      const char c = AsciiUpperChar(name[i]);
      if (!IsPlain(c)) {
        allowed.clear();
        break;
      }
      if (allowed.find(c) == std::string::npos) allowed += c;
    }
  }
  return pattern;
}

std::string PatternText(const NamePattern& pattern) {
  std::string text;
  for (const std::string& allowed : pattern.positions) {
    text += allowed.empty() ? "?" : "[" + allowed + "]";
  }
  return text + "*";
}

bool PatternMatches(const NamePattern& pattern, std::string_view name) {
  if (name.size() < pattern.positions.size()) return false;
  for (std::size_t i = 0; i < pattern.positions.size(); ++i) {
    const std::string& allowed = pattern.positions[i];
    if (!allowed.empty() && allowed.find(AsciiUpperChar(name[i])) == std::string::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace quentaro::platform
