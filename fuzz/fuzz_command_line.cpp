// Applies an arbitrary command tail: arguments, set commands and switches.
// The switch answers are checked against the tail itself: a switch is
// present exactly when its upper-cased name, with "/" in front when it has
// none, occurs in the upper-cased tail, and its state follows from the "+"
// and "-" forms. The arguments are the tail's words, and an option can only
// be on after the run when its letter is in the tail. The same words as the
// program's arguments go through the refusal of "-" words: a command line
// without one is never refused, a "-" word that is no long option of the
// program always is, and an accepted one has each "-" word in its place and
// after a command's name only what that command takes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/driver.h"
#include "core/option_store.h"
#include "services/switches.h"
#include "shell/commands.h"

using namespace quentaro;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

bool PresentInTail(const std::string& name) {
  std::string wanted = name.substr(0, 80);
  if (wanted.empty() || wanted.front() != '/') wanted = ("/" + name).substr(0, 80);
  return Upper(CommandTail.Str()).find(Upper(wanted)) != std::string::npos;
}

// The commands come from the program's own table, so that a new one is
// known here the day it is added.
const ShellCommand* CommandNamed(std::string_view word) {
  for (const ShellCommand& command : ShellCommands) {
    if (word == command.name) return &command;
  }
  return nullptr;
}

bool IsLongOption(std::string_view word) {
  return CommandNamed(word) != nullptr || word == "--json";
}

// The refusal of the tail's words taken as the program's arguments.
void CheckRefusal() {
  std::vector<std::string> words = {"quentaro"};
  for (int i = 1; i <= ArgumentCount(); ++i) words.push_back(Argument(i));
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  const int argc = static_cast<int>(argv.size());
  const std::string refusal = CommandLineRefusal(argc, argv.data());

  bool anyDash = false, anyUnknown = false, allPlaced = true;
  for (int i = 1; i < argc; ++i) {
    const std::string& word = words[i];
    if (word.front() != '-') continue;
    anyDash = true;
    anyUnknown = anyUnknown || !IsLongOption(word);
    const ShellCommand* command = CommandNamed(word);
    const bool standsAlone = command != nullptr && command->arguments == CommandArguments::Alone;
    const bool alone = argc == 2 && standsAlone;
    const bool first = i == 1 && command != nullptr && !standsAlone;
    const bool json = word == "--json" && i == 2 && argc == 3 && words[1] == "--list";
    allPlaced = allPlaced && (alone || first || json);
  }
  // After a command that takes nothing, nothing; after --list, only --json.
  const ShellCommand* named = argc >= 2 ? CommandNamed(words[1]) : nullptr;
  if (named != nullptr && argc > 2) {
    if (named->arguments == CommandArguments::None) allPlaced = false;
    if (named->arguments == CommandArguments::Flag && words[2] != named->flag) allPlaced = false;
  }
  if (!anyDash) Check(refusal.empty());
  if (anyUnknown) Check(!refusal.empty());
  Check(refusal.empty() == allPlaced);
  if (!refusal.empty()) {
    // The reason, then the usage line.
    const std::size_t end = refusal.find('\n');
    Check(end != std::string::npos && end > 0);
    Check(refusal.compare(end + 1, 16, "usage: quentaro ") == 0);
    Check(refusal.find('\n', end + 1) == refusal.size() - 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\n');
  const std::string tail = text.substr(0, split);
  CommandTail = tail;
  Check(CommandTail.Str() == tail.substr(0, 127));

  // The words, and nothing but separators between them.
  std::string words, kept;
  for (const char c : CommandTail.Str()) {
    if (static_cast<unsigned char>(c) > 32) kept += c;
  }
  const int count = ArgumentCount();
  for (int i = 1; i <= count; ++i) {
    const std::string word = Argument(i);
    Check(!word.empty());
    for (const char c : word) Check(static_cast<unsigned char>(c) > 32);
    words += word;
  }
  Check(Argument(count + 1).empty());
  Check(words == kept);
  CheckRefusal();

  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  RunCommandLine();
  const std::string upperTail = Upper(CommandTail.Str());
  for (int i = 0; i < OptionCount; ++i) {
    const std::uint8_t flag = OptionStore.options[i].flag;
    Check(flag <= 1);  // the command line writes only 0 and 1
    if (flag == 1) Check(upperTail.find(static_cast<char>('A' + i)) != std::string::npos);
  }

  // What follows a newline is a switch name to look for, and a search list.
  const std::string name = split == std::string::npos ? "/A" : text.substr(split + 1);
  Check(SwitchPresent(name) == PresentInTail(name));
  const std::string cut = name.substr(0, 10);
  for (const bool defaultState : {false, true}) {
    bool expected = defaultState;
    if (PresentInTail(cut + "+")) expected = true;
    if (PresentInTail(cut + "-")) expected = false;
    Check(SwitchState(name, defaultState) == expected);
  }
  CountedString<80> list = name;
  while (!list.Empty()) {
    const size_t before = list.Length();
    NextWord(list);
    if (list.Length() == before) break;
  }
  return 0;
}
