// The DOS environment, command tail and date, taken from the host.
#include "platform/environment.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"

namespace quentaro::platform {

namespace {

std::string CommandTail;

// The host PATH in DOS form: the directories that lie on mapped drives,
// in their order, joined with ";". Translating resolves each folder on the
// host (a realpath: a readlink for every component), and a run asks for PATH
// at every search, so the answer is kept while the host PATH and the drive
// mapping are the ones it was worked out from; a folder named twice is
// resolved once.
struct PathTranslation {
  bool valid = false;
  std::string hostPath;
  std::uint32_t mapping = 0;
  std::string dosPath;
};

PathTranslation LastTranslation;

std::string TranslatedHostPath() {
  const char* hostPath = std::getenv("PATH");
  if (hostPath == nullptr) return "";
  if (LastTranslation.valid && LastTranslation.mapping == DriveMappingGeneration() &&
      LastTranslation.hostPath == hostPath) {
    return LastTranslation.dosPath;
  }
  const std::string_view list = hostPath;
  std::vector<std::pair<std::string_view, std::string>> resolved;
  std::string dosPath;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string_view folder = list.substr(start, end - start);
    auto known = std::find_if(resolved.begin(), resolved.end(),
                              [folder](const auto& entry) { return entry.first == folder; });
    if (known == resolved.end()) {
      resolved.emplace_back(folder, DosPathOfHostDirectory(folder));
      known = resolved.end() - 1;
    }
    if (!known->second.empty()) {
      if (!dosPath.empty()) dosPath += ';';
      dosPath += known->second;
    }
    start = end + 1;
  }
  LastTranslation = {true, hostPath, DriveMappingGeneration(), dosPath};
  return dosPath;
}

}  // namespace

std::string GetEnvironment(std::string_view name) {
  if (name == "PATH") {
    if (const char* dosPath = std::getenv("QUENTARO_PATH")) return dosPath;
    return TranslatedHostPath();
  }
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? "" : value;
}

void SetProgramArguments(int argc, const char* const* argv) {
  CommandTail.clear();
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
  year = static_cast<std::uint16_t>(local.tm_year + 1900);
  month = static_cast<std::uint8_t>(local.tm_mon + 1);
  day = static_cast<std::uint8_t>(local.tm_mday);
}

}  // namespace quentaro::platform
