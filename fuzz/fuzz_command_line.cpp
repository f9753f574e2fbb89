// Applies an arbitrary command tail: arguments, set commands and switches.
// The switch answers are checked against the tail itself: a switch is
// present exactly when its upper-cased name, with "/" in front when it has
// none, occurs in the upper-cased tail, and its state follows from the "+"
// and "-" forms. The arguments are the tail's words, and an option can only
// be on after the run when its letter is in the tail.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/driver.h"
#include "core/option_store.h"
#include "services/switches.h"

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
