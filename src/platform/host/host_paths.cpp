// Host path helpers of the file layer, and the name a replacement takes when
// the target is a symbolic link.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/host/file_internals.h"

namespace quentaro::platform {

namespace {

// A chain of 40 links still resolves, since the last pass only looks at the name it led to; a 41st
// link, or a loop, ends in PathNotFound.
constexpr int MaxSymbolicLinks = 40;

}  // namespace

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string BaseNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// stat follows links, so a link to a directory counts; a failed stat reads as false.
bool IsDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Follows the links by hand, one lstat and readlink a hop, so that a dangling link still yields
// the name it points to.
std::uint16_t ReplacementTarget(std::uint8_t drive, const std::string& hostPath,
                                std::string& target) {
  target = hostPath;
  for (int hop = 0; hop <= MaxSymbolicLinks; ++hop) {
    struct stat info;
    std::uint16_t code = 0;
    const long found = WithDeviceRetry(
        drive, [&] { return static_cast<long>(lstat(target.c_str(), &info)); },
        [&target](int error) { return NameErrorCode(error, target); }, code);
    if (found < 0) return code == FileNotFound ? 0 : code;  // a new name in a directory
    if (!S_ISLNK(info.st_mode)) return 0;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
    if (length < 0) return NameErrorCode(errno, target);
    const std::string text(link.data(), static_cast<std::size_t>(length));
    // A relative link counts from the folder that holds it: /a/b leading to ../c gives /a/../c,
    // which the next lstat resolves.
    target = (!text.empty() && text.front() == '/') ? text : ParentOf(target) + "/" + text;
  }
  return PathNotFound;
}

}  // namespace quentaro::platform
