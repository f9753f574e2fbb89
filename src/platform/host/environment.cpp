// The DOS environment, command tail and date, taken from the host.
#include "platform/environment.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/files.h"

namespace quentaro::platform {

namespace {

// Stays empty until SetProgramArguments fills it; ProgramCommandTail reads it.
std::string CommandTail;

// The host PATH in DOS form: the directories that lie on mapped drives,
// in their order, joined with ";".
std::string TranslatedHostPath() {
  const char* hostPath = std::getenv("PATH");
  if (hostPath == nullptr) return "";
  const std::string_view list = hostPath;
  std::string dosPath;
  std::size_t start = 0;
  // The last piece has no colon after it, so end becomes the list size and start then passes it,
  // which ends the loop: "/a:/b" (size 5) gives starts 0 and 3, then 6.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string directory = DosPathOfHostDirectory(list.substr(start, end - start));
    if (!directory.empty()) {
      // The separator goes in only before a later directory, so skipped ones leave no empty
      // entries.
      if (!dosPath.empty()) dosPath += ';';
      dosPath += directory;
    }
    start = end + 1;
  }
  return dosPath;
}

}  // namespace

std::string GetEnvironment(std::string_view name) {
  if (name == "PATH") {
    // An override that is set wins even when empty, and is returned untranslated.
    if (const char* dosPath = std::getenv("QUENTARO_PATH")) return dosPath;
    return TranslatedHostPath();
  }
  // A string_view need not end in a null byte, which getenv requires, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? "" : value;
}

void SetProgramArguments(int argc, const char* const* argv) {
  CommandTail.clear();
  // Starts at 1 to skip the program name; arguments "a" and "b" give " a b", with the leading
  // space kept.
  for (int i = 1; i < argc; ++i) {
    CommandTail += ' ';
    CommandTail += argv[i];
  }
}

CountedString<127> ProgramCommandTail() {
  return CommandTail;
}

void GetCurrentDate(std::uint16_t& year, std::uint8_t& month, std::uint8_t& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  year = static_cast<std::uint16_t>(local.tm_year + 1900);
  month = static_cast<std::uint8_t>(local.tm_mon + 1);
  day = static_cast<std::uint8_t>(local.tm_mday);
}

}  // namespace quentaro::platform
