// Applies an arbitrary command tail: arguments, set commands and switches.
#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/option_store.h"
#include "services/switches.h"

using namespace quentaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\n');
  CommandTail = text.substr(0, split);
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  RunCommandLine();
  for (const OptionEntry& option : OptionStore.options) {
    if (option.flag > 1) abort();  // the command line writes only 0 and 1
  }
  // What follows a newline is a switch name to look for, and a search list.
  const std::string name = split == std::string::npos ? "/A" : text.substr(split + 1);
  SwitchPresent(name);
  SwitchState(name, true);
  CountedString<80> list = name;
  while (!list.Empty()) {
    const size_t before = list.Length();
    NextWord(list);
    if (list.Length() == before) break;
  }
  return 0;
}
