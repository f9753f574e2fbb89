// Host path helpers of the file layer (components, canonical forms), folder
// entries, and the entry a replacement takes when the target is a symbolic
// link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

// Turns path text into components, canonical paths and open folder descriptors. The text helpers
// work on strings alone, while the others ask the host. OpenFolderEntry opens the folder that
// holds a name, and OpenReplacementTarget calls it for the path and again for each link it reads,
// from the folder reached so far. An open FolderEntry has to reach CloseFolderEntry or be handed
// on, since copying one copies only the descriptor's number. This limit lets 40 links be followed;
// a 41st makes the lookup fail.
constexpr int MaxSymbolicLinks = 40;

}  // namespace

std::vector<std::string> SplitComponents(std::string_view path, bool dosSeparators) {
  std::vector<std::string> components;
  std::size_t start = 0;
  // Runs once more when start equals the size, which an empty path or a trailing separator causes;
  // the empty component found there is dropped. "/a//b/../c" gives "a" and "c".
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !(path[end] == '/' || (dosSeparators && path[end] == '\\'))) {
      ++end;
    }
    std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  return components;
}

std::string HostCurrentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.data();
}

std::string CanonicalHostPath(std::string_view path) {
  std::string absolute(path);
  if (absolute.empty() || absolute.front() != '/') {
    absolute = HostCurrentDirectory() + "/" + absolute;
  }
  // With a null buffer realpath allocates the result itself, so it has to be released with free.
  if (char* real = realpath(absolute.c_str(), nullptr)) {
    std::string result = real;
    std::free(real);
    return result;
  }
  // Here ".." is resolved by text: "/mnt/x/../y" becomes "/mnt/y", whatever x may be on the host.
  std::string lexical;
  for (const std::string& component : SplitComponents(absolute, false)) lexical += "/" + component;
  return lexical.empty() ? "/" : lexical;
}

bool ComponentsBelow(const std::string& root, const std::string& hostPath,
                     std::vector<std::string>& components) {
  if (hostPath.compare(0, root.size(), root) != 0) return false;
  // Keeps root "/data" from accepting "/database". The root "" (for "/") passes the comparison
  // above with any path, and this test then asks for a leading "/".
  if (hostPath.size() > root.size() && hostPath[root.size()] != '/') return false;
  components.clear();
  std::size_t start = root.size();
  while (start < hostPath.size()) {
    const std::size_t slash = hostPath.find('/', start + 1);
    const std::size_t end = slash == std::string::npos ? hostPath.size() : slash;
    // start stands on a slash, so doubled or trailing slashes give an empty stretch and no
    // component.
    if (end > start + 1) components.push_back(hostPath.substr(start + 1, end - start - 1));
    start = end;
  }
  return true;
}

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool IsProgramFile(const std::string& hostPath) {
  struct stat info;
  // The type test is needed because a directory that may be searched also passes X_OK.
  return stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(hostPath.c_str(), X_OK) == 0;
}

std::string ProgramAlongPath(const std::string& name, const std::string& folders) {
  std::size_t start = 0;
  // The "<=" makes an empty last entry count: "/bin:" tries "/bin/name", then "./name".
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + name;
    if (IsProgramFile(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

std::string BaseNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CloseFolderEntry(FolderEntry& entry) {
  if (entry.folder >= 0) close(entry.folder);
  entry.folder = -1;
  entry.name.clear();
}

std::uint16_t OpenFolderEntry(int base, const std::string& hostPath, FolderEntry& entry) {
  // Whatever entry held is closed first, so base must not be entry's own descriptor.
  CloseFolderEntry(entry);
  const std::size_t slash = hostPath.rfind('/');
  const std::string last = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  const bool folderItself = last.empty() || last == "." || last == "..";
  const std::string folder = folderItself                 ? hostPath
                             : slash == std::string::npos ? std::string(1, '.')
                                                          : hostPath.substr(0, slash + 1);
  entry.name = folderItself ? std::string(1, '.') : last;
  int handle;
  do {
    // O_PATH needs no read permission on the folder; the descriptor serves as a base for the *at
    // calls but cannot be read from.
    handle = openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    const int error = errno;
    entry.name.clear();
    return error == ENOENT ? PathNotFound : NameErrorCode(error, hostPath);
  }
  entry.folder = handle;
  return 0;
}

std::uint16_t OpenReplacementTarget(std::uint8_t drive, const std::string& hostPath,
                                    FolderEntry& entry) {
  std::uint16_t code = OpenFolderEntry(AT_FDCWD, hostPath, entry);
  for (int hop = 0; code == 0 && hop <= MaxSymbolicLinks; ++hop) {
    struct stat info;
    const long found = WithDeviceRetry(
        drive,
        [&] {
          return static_cast<long>(
              fstatat(entry.folder, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW));
        },
        [&hostPath](int error) {
          // The folder is open already, so ENOENT can only mean that the name in it is missing.
          return error == ENOENT ? FileNotFound : NameErrorCode(error, hostPath);
        },
        code);
    if (found < 0 && code == FileNotFound) return 0;  // a new name in a folder
    if (found < 0 || !S_ISLNK(info.st_mode)) break;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t length =
        readlinkat(entry.folder, entry.name.c_str(), link.data(), link.size() - 1);
    if (length <= 0) {
      code = NameErrorCode(errno, hostPath);
      break;
    }
    // readlinkat writes no terminating zero, so the length bounds the text; it is above 0 here,
    // which front() below relies on.
    const std::string text(link.data(), static_cast<std::size_t>(length));
    // A second entry is needed because a relative link counts from entry.folder, which must stay
    // open until the next folder is. A link "../b/f" in /a opens /b and names "f".
    FolderEntry next;
    code = OpenFolderEntry(text.front() == '/' ? AT_FDCWD : entry.folder, text, next);
    CloseFolderEntry(entry);
    entry = next;
    if (code == 0 && hop == MaxSymbolicLinks) code = PathNotFound;  // a loop
  }
  if (code != 0) CloseFolderEntry(entry);
  return code;
}

}  // namespace quentaro::platform
