/*
 * Answers questions about the command line by scanning CommandTail afresh on each call, so nothing
 * parsed is kept. The word functions share one scanner, while the switch tests search the whole
 * tail as plain text.
 */
#include "services/switches.h"

#include <cstdint>
#include <string>

#include "services/text.h"

namespace quentaro {

CountedString<127> CommandTail;

namespace {

bool IsSeparator(char c) {
  // Where char is signed, codes from 128 up would count as separators without the cast.
  return static_cast<std::uint8_t>(c) <= 32;
}

std::string_view WordAt(std::string_view tail, int index) {
  int seen = 0;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsSeparator(tail[i])) ++i;
    if (i >= tail.size()) break;
    const std::size_t start = i;
    while (i < tail.size() && !IsSeparator(tail[i])) ++i;
    if (++seen == index) return tail.substr(start, i - start);
  }
  return {};
}

}  // namespace

// WordAt never finds an empty word, so its first empty answer marks the end.
int ArgumentCount() {
  int count = 0;
  while (!WordAt(CommandTail.View(), count + 1).empty()) ++count;
  return count;
}

std::string Argument(int index) {
  return std::string(WordAt(CommandTail.View(), index));
}

bool SwitchPresent(std::string_view name) {
  CountedString<80> wanted = name;
  if (wanted.At(1) != '/') wanted = "/" + std::string(name);
  const CountedString<255> needle = UpperCase(wanted.View());
  const CountedString<255> haystack = UpperCase(CommandTail.View());
  // A substring search, so "/A" is also found inside "/ALL".
  return haystack.View().find(needle.View()) != std::string_view::npos;
}

bool SwitchState(std::string_view name, bool defaultState) {
  const std::string cut(name.substr(0, 10));
  bool result = defaultState;
  if (SwitchPresent(cut + "+")) result = true;
  if (SwitchPresent(cut + "-")) result = false;
  return result;
}

}  // namespace quentaro
