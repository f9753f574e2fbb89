/*
 * Looks switches up by plain substring search in CommandTail, which must be filled first; an empty
 * tail leaves SwitchState at its default.
 */
#include "services/switches.h"

#include <string>

#include "services/text.h"

namespace quentaro {

CountedString<127> CommandTail;

bool SwitchPresent(std::string_view name) {
  CountedString<80> wanted = name;
  if (wanted.At(1) != '/') wanted = "/" + std::string(name);
  const CountedString<255> needle = UpperCase(wanted.View());
  const CountedString<255> haystack = UpperCase(CommandTail.View());
  return haystack.View().find(needle.View()) != std::string_view::npos;
}

bool SwitchState(std::string_view name, bool defaultState) {
  // Cut before the sign is added, so that a long name still keeps its "+" or "-".
  const std::string cut(name.substr(0, 10));
  bool result = defaultState;
  if (SwitchPresent(cut + "+")) result = true;
  if (SwitchPresent(cut + "-")) result = false;
  return result;
}

}  // namespace quentaro
