/*
 * Prints the options and option sets of the data file on standard output, as aligned text or as
 * one JSON object. RunList picks the form, has the store loaded, then calls one of the two
 * printers. Both read the global OptionStore, so the load must succeed before either runs.
 */
#include "shell/list.h"

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/option_store.h"
#include "platform/files.h"
#include "platform/host_text.h"
#include "shell/columns.h"
#include "shell/commands.h"
#include "shell/run_files.h"

namespace quentaro {

namespace {

void PrintListText() {
  std::cout << "Options:\n";
  for (int i = 0; i < OptionCount; ++i) {
    const OptionEntry& option = OptionStore.options[i];
    // "on" and "off" are padded to the same width, so descriptions start in one column; an option
    // without one would end in blanks, which the loop below strips.
    std::string line = std::string("  ") + static_cast<char>('A' + i) +
                       (option.flag != 0 ? "  on   " : "  off  ") +
                       platform::HostTextOf(option.description.View());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << '\n';
  }
  std::cout << "Sets:\n";
  for (int k = 0; k < SetCount; ++k) {
    const OptionSet& set = OptionStore.sets[k];
    std::string name = set.name.Empty() ? "unnamed" : platform::HostTextOf(set.name.View());
    // Names are padded by characters, not bytes, to keep the letters aligned.
    const std::size_t width = CharacterWidth(name);
    // The widths are unsigned, so 20 - width would wrap for a longer name: "unnamed" gets 13
    // blanks, a name of 25 none, and its letters move right.
    name.append(width < 20 ? 20 - width : 0, ' ');
    std::string line =
        std::string("  ") + static_cast<char>('0' + k) + "  " + name + "  " + SetLetters(set);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::cout << line << '\n';
  }
}

void PrintListJson() {
  nlohmann::ordered_json list;
  list["dataFile"] = platform::FullDosPath(DataFileName);
  list["dataFileHostPath"] = platform::HostPathOf(DataFileName);
  // Set as an array explicitly, since an untouched value would be written as null.
  list["options"] = nlohmann::ordered_json::array();
  for (int i = 0; i < OptionCount; ++i) {
    const OptionEntry& option = OptionStore.options[i];
    list["options"].push_back({{"letter", std::string(1, static_cast<char>('A' + i))},
                               {"on", option.flag != 0},
                               {"description", platform::HostTextOf(option.description.View())}});
  }
  list["sets"] = nlohmann::ordered_json::array();
  for (int k = 0; k < SetCount; ++k) {
    const OptionSet& set = OptionStore.sets[k];
    nlohmann::ordered_json letters = nlohmann::ordered_json::array();
    // Each letter becomes a string of one character, because the library stores a plain char as a
    // number.
    for (const char letter : SetLetters(set)) letters.push_back(std::string(1, letter));
    list["sets"].push_back({{"digit", std::string(1, static_cast<char>('0' + k))},
                            {"name", platform::HostTextOf(set.name.View())},
                            {"letters", letters}});
  }
  // Host names need not be UTF-8: such bytes show as U+FFFD rather than
  // ending the program.
  std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

}  // namespace

int RunList(int count, const char* const* arguments) {
  // The refusal of the command line lets nothing else follow the name.
  const bool json = count > 1 && arguments[1] == ListJsonFlag;
  // Loaded before any printing, so a failure leaves no half-written list.
  if (!LoadStoreForReading()) return ShellTroubleStatus;
  if (json) {
    PrintListJson();
  } else {
    PrintListText();
  }
  return 0;
}

}  // namespace quentaro
