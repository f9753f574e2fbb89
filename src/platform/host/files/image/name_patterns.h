// Wildcard patterns that make one mtools run find several names of a
// directory. mtools goes through the whole directory for each name it is
// given, so several names cost it a pass each; one pattern that matches all
// of them costs one pass, whatever the directory holds. The pattern is a set
// of characters for each of the names' first positions and "*" after them:
// it matches every entry whose short or long name begins with one character
// of each set (in any case), so it may match more entries than the names,
// never fewer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quentaro::platform {

struct NamePattern {
  // For each leading position the upper-case characters allowed there; an
  // empty set allows any character.
  std::vector<std::string> positions;
};

// Whether a name can be looked for through a pattern: printable ASCII of
// the characters a short name may hold (a name with others, a blank or a
// wildcard among them, is looked for in the whole listing).
bool PatternCanFind(std::string_view name);

// The pattern matching every one of names (each PatternCanFind); "?" in a
// name stands for any character there.
NamePattern PatternOf(const std::vector<std::string>& names);

// What mtools is given: "[KCA][EOU]?[LN]*".
std::string PatternText(const NamePattern& pattern);

// Whether mtools finds a name (short or long, as its listing shows it)
// through the pattern.
bool PatternMatches(const NamePattern& pattern, std::string_view name);

}  // namespace quentaro::platform
