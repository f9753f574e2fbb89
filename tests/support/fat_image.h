// FAT images in temporary folders for the tests of image drives, made and
// looked into with Debian's dosfstools and mtools (never through the
// program): a whole-file image (mkfs.fat -C), files put in and taken out
// with their times, attributes, a whole host folder packed into an image
// and an image unpacked into a folder, and the file system check.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quentaro::testing_support {

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a host tool without a shell (argv[0] looked up along PATH), with
// MTOOLS_SKIP_CHECK=1 for mtools.
inline ToolRun RunTool(const std::vector<std::string>& argv) {
  ToolRun result;
  char outputName[] = "/tmp/quentaro-tool-XXXXXX";
  const int output = mkstemp(outputName);
  if (output < 0) return result;
  unlink(outputName);
  std::vector<std::string> words = argv;
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  std::vector<std::string> variables = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null"};
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, 1);
  posix_spawn_file_actions_adddup2(&actions, output, 2);
  pid_t pid = -1;
  const int started =
      posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  }
  lseek(output, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(output);
  return result;
}

// The first executable name in the folders of PATH (or noPath where PATH is
// not set) and then of extra, that accept takes; "" when there is none.
template <typename Accept>
std::string FindAlongPath(const std::string& name, const std::string& noPath,
                          const std::string& extra, Accept accept) {
  const char* path = std::getenv("PATH");
  const std::string list = (path != nullptr ? std::string(path) : noPath) + ":" + extra;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string candidate = list.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && accept(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

inline bool ToolOnPath(const std::string& name) {
  return !FindAlongPath(name, "", "/usr/sbin:/sbin", [](const std::string&) {
            return true;
          }).empty();
}

// mkfs.fat lives in /usr/sbin, which a user's PATH may lack.
inline std::string MkfsFat() {
  return access("/usr/sbin/mkfs.fat", X_OK) == 0 ? "/usr/sbin/mkfs.fat" : "mkfs.fat";
}
inline std::string FsckFat() {
  return access("/usr/sbin/fsck.fat", X_OK) == 0 ? "/usr/sbin/fsck.fat" : "fsck.fat";
}

// Why image tests cannot run here, or "" when they can.
inline std::string MissingImageTools() {
  for (const char* tool : {"mtools", "mkfs.fat", "fsck.fat"}) {
    if (!ToolOnPath(tool))
      return std::string(tool) + " is not installed (Debian's mtools, dosfstools)";
  }
  return "";
}

// In a test body: skips with the reason where the tools are missing, and
// fails instead in CI, where they must be there.
#define QUENTARO_REQUIRE_IMAGE_TOOLS()                                            \
  do {                                                                            \
    const std::string missing = ::quentaro::testing_support::MissingImageTools(); \
    if (!missing.empty()) {                                                       \
      const char* ci = std::getenv("CI");                                         \
      if (ci != nullptr && std::string(ci) == "true") FAIL() << missing;          \
      GTEST_SKIP() << missing;                                                    \
    }                                                                             \
  } while (false)

// A whole-file FAT image of the given size in KiB (1440: a 1.44 MB floppy);
// fatBits 0 lets mkfs.fat choose.
inline bool MakeFatImage(const std::string& path, int kilobytes = 1440, int fatBits = 0,
                         const std::string& label = "") {
  std::vector<std::string> argv = {MkfsFat(), "-C"};
  if (fatBits != 0) argv.insert(argv.end(), {"-F", std::to_string(fatBits)});
  if (!label.empty()) argv.insert(argv.end(), {"-n", label});
  argv.insert(argv.end(), {path, std::to_string(kilobytes)});
  return RunTool(argv).status == 0;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts bytes into the image as dosPath ("::/UTIL/KELMAR.DAT"), with the
// host modification time mtime (seconds) when given.
inline bool PutImageFile(const std::string& image, const std::string& dosPath,
                         const std::string& bytes, std::optional<long long> mtime = {}) {
  char name[] = "/tmp/quentaro-put-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  close(fd);
  WriteBytes(name, bytes);
  if (mtime) {
    const timespec times[2] = {{static_cast<time_t>(*mtime), 0}, {static_cast<time_t>(*mtime), 0}};
    utimensat(AT_FDCWD, name, times, 0);
  }
  const bool done = RunTool({"mcopy", "-o", "-m", "-i", image, name, dosPath}).status == 0;
  unlink(name);
  return done;
}

// The bytes of a file in the image and its modification time once taken
// out with mcopy -m; nullopt when it is not there.
inline std::optional<std::string> GetImageFile(const std::string& image, const std::string& dosPath,
                                               long long* mtime = nullptr) {
  char folder[] = "/tmp/quentaro-get-XXXXXX";
  if (mkdtemp(folder) == nullptr) return std::nullopt;
  const std::string host = std::string(folder) + "/file";
  std::optional<std::string> bytes;
  if (RunTool({"mcopy", "-n", "-m", "-i", image, dosPath, host}).status == 0) {
    bytes = ReadBytes(host);
    struct stat info;
    if (mtime != nullptr && stat(host.c_str(), &info) == 0) *mtime = info.st_mtime;
  }
  std::filesystem::remove_all(folder);
  return bytes;
}

inline bool MakeImageDirectory(const std::string& image, const std::string& dosPath) {
  return RunTool({"mmd", "-i", image, dosPath}).status == 0;
}

// Attribute changes as mattrib takes them ("+r", "+h", "-a").
inline bool SetImageAttributes(const std::string& image, const std::string& dosPath,
                               const std::vector<std::string>& changes) {
  std::vector<std::string> argv = {"mattrib", "-i", image};
  argv.insert(argv.end(), changes.begin(), changes.end());
  argv.push_back(dosPath);
  return RunTool(argv).status == 0;
}

// The DOS names (short names, upper case) in a directory of the image,
// hidden ones included.
inline std::vector<std::string> ImageNames(const std::string& image, const std::string& dosPath) {
  const ToolRun run = RunTool({"mdir", "-a", "-b", "-i", image, dosPath});
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < run.output.size()) {
    std::size_t end = run.output.find('\n', start);
    if (end == std::string::npos) end = run.output.size();
    std::string line = run.output.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '/') line.pop_back();
    const std::size_t slash = line.rfind('/');
    if (slash != std::string::npos) names.push_back(line.substr(slash + 1));
  }
  return names;
}

// fsck.fat -n: true when it finds nothing to mend. "image@@offset" (a
// partition) is checked on a copy of the file from that offset on, since
// fsck.fat reads whole files only.
inline bool FileSystemClean(const std::string& image, std::string* report = nullptr) {
  const std::size_t at = image.find("@@");
  std::string checked = image;
  if (at != std::string::npos) {
    char name[] = "/tmp/quentaro-partition-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    checked = name;
    std::ifstream in(image.substr(0, at), std::ios::binary);
    in.seekg(std::stoll(image.substr(at + 2)));
    std::ofstream out(checked, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  const ToolRun run = RunTool({FsckFat(), "-n", checked});
  if (checked != image) unlink(checked.c_str());
  if (report != nullptr) *report = run.output;
  return run.status == 0;
}

// Copies a host folder's contents into the root of an image (times kept;
// a host file that may not be written becomes read-only).
inline bool PackFolderIntoImage(const std::string& folder, const std::string& image) {
  namespace fs = std::filesystem;
  std::vector<std::string> argv = {"mcopy", "-s", "-m", "-o", "-i", image};
  std::vector<std::string> readOnly;
  for (const auto& entry : fs::directory_iterator(folder)) argv.push_back(entry.path().string());
  if (argv.size() == 6) return true;
  argv.push_back("::/");
  if (RunTool(argv).status != 0) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    if ((fs::status(entry.path()).permissions() & fs::perms::owner_write) == fs::perms::none) {
      const std::string relative = fs::relative(entry.path(), folder).string();
      if (!SetImageAttributes(image, "::/" + relative, {"+r"})) return false;
    }
  }
  return true;
}

// Replaces a host folder's contents with the image's files (times kept).
inline bool UnpackImageIntoFolder(const std::string& image, const std::string& folder) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(folder)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(entry.path());
  }
  if (ImageNames(image, "::/").empty()) return true;
  if (RunTool({"mcopy", "-s", "-m", "-n", "-i", image, "::/*", folder + "/"}).status != 0) {
    return false;
  }
  // Read-only files ("  A   R     ::/UTIL/KELMAR.DAT") lose their write permission.
  const ToolRun attributes = RunTool({"mattrib", "-/", "-i", image, "::/"});
  std::size_t start = 0;
  while (start < attributes.output.size()) {
    std::size_t end = attributes.output.find('\n', start);
    if (end == std::string::npos) end = attributes.output.size();
    const std::string line = attributes.output.substr(start, end - start);
    start = end + 1;
    const std::size_t path = line.find("::/");
    if (path == std::string::npos || line.substr(0, path).find('R') == std::string::npos) continue;
    fs::permissions(folder + "/" + line.substr(path + 3),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  return true;
}

}  // namespace quentaro::testing_support
