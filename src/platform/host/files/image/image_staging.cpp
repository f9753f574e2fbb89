// The run's staging folder ("quentaro-copies-XXXXXX" in TMPDIR), which holds
// the host copies of image drives' files, one folder per drive. It is the
// run's own: locked for the run and marked, so that the folder of a run
// killed outright is told from a living run's and removed by the next run.
#include "platform/host/files/image/image_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/files/image/image_drive.h"

namespace quentaro::platform {

namespace {

std::string StagingFolder;  // the run's own, made on first use

// Removes the folder name in folder with all it holds; the entry named last
// goes after all the others.
void RemoveTree(int folder, const char* name, std::string_view last = {}) {
  const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (inner >= 0) {
    if (DIR* listing = fdopendir(inner)) {
      std::vector<std::string> names;
      while (const dirent* entry = readdir(listing)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.emplace_back(entryName);
      }
      std::stable_partition(names.begin(), names.end(),
                            [last](const std::string& entryName) { return entryName != last; });
      for (const std::string& entryName : names) {
        if (unlinkat(dirfd(listing), entryName.c_str(), 0) != 0) {
          RemoveTree(dirfd(listing), entryName.c_str());
        }
      }
      closedir(listing);
    } else {
      close(inner);
    }
  }
  unlinkat(folder, name, AT_REMOVEDIR);
}

constexpr const char* StagingPrefix = "quentaro-copies-";
// Made in every staging folder, under the folder's lock, before anything
// else: a folder of the staging name is taken for an abandoned one only
// when it holds the mark or nothing at all (a run killed between making it
// and marking it), and when no living run holds its lock.
constexpr const char* StagingMark = ".quentaro-copies";
int StagingLock = -1;

bool EmptyFolder(int folder) {
  const int again = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = again >= 0 ? fdopendir(again) : nullptr;
  if (listing == nullptr) {
    if (again >= 0) close(again);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(listing);
  return empty;
}

// Removes the staging folders of this user's runs that were killed outright
// (SIGKILL, a power cut): those whose lock nobody holds. Each is removed
// under its lock, so that the run that is making a folder (which takes the
// lock before it marks it) never loses it to this.
void RemoveAbandonedStaging(const std::string& base) {
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  const std::string_view prefix = StagingPrefix;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) names.emplace_back(name);
  }
  const int parent = dirfd(listing);
  for (const std::string& name : names) {
    const int folder =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    struct stat info, mark;
    if (fstat(folder, &info) == 0 && info.st_uid == geteuid() &&
        flock(folder, LOCK_EX | LOCK_NB) == 0 &&
        ((fstatat(folder, StagingMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode)) ||
         EmptyFolder(folder))) {
      RemoveTree(parent, name.c_str(), StagingMark);
    }
    close(folder);
  }
  closedir(listing);
}

// Makes the run's staging folder in base, locked and marked; "" when it
// cannot. Another run may remove the new folder while it is still empty and
// unlocked: then a new one is made.
std::string MakeStagingFolder(const std::string& base) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = base + "/" + StagingPrefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    const int folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    // Taken by another run that is removing it; where the host has no
    // locks, the folder goes unlocked, as it must.
    const bool locked = flock(folder, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    // The mark cannot be made in a folder removed meanwhile.
    const int mark =
        locked ? openat(folder, StagingMark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (mark < 0) {
      if (locked) unlinkat(AT_FDCWD, pattern.c_str(), AT_REMOVEDIR);
      close(folder);
      continue;
    }
    close(mark);
    // Held for the run: a staging folder whose lock nobody holds was left
    // by a run that was killed outright.
    if (StagingLock >= 0) close(StagingLock);
    StagingLock = folder;
    return pattern;
  }
  return "";
}

}  // namespace

bool MakeFolders(const std::string& path) {
  std::size_t slash = StagingFolder.size();
  for (;;) {
    slash = path.find('/', slash + 1);
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::string ImageStagingRoot(std::uint8_t drive) {
  if (StagingFolder.empty()) {
    const char* variable = std::getenv("TMPDIR");
    const std::string base = variable != nullptr && *variable == '/' ? variable : "/tmp";
    RemoveAbandonedStaging(base);
    StagingFolder = MakeStagingFolder(base);
    if (StagingFolder.empty()) return "/nonexistent/quentaro-copies";
    static bool registered = false;
    if (!registered) std::atexit(RemoveImageStaging);
    registered = true;
  }
  return StagingFolder + "/" + static_cast<char>('A' + drive);
}

void RemoveStagingCopiesOf(std::uint8_t drive) {
  if (StagingFolder.empty()) return;
  const int folder = open(StagingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    const char name[2] = {static_cast<char>('A' + drive), '\0'};
    RemoveTree(folder, name);
    close(folder);
  }
}

bool RemoveStagingFolder() {
  if (StagingFolder.empty()) return false;
  // The mark last: a run killed while it removes its folder leaves it
  // marked, or empty, and the next run removes the rest.
  RemoveTree(AT_FDCWD, StagingFolder.c_str(), StagingMark);
  StagingFolder.clear();
  if (StagingLock >= 0) close(StagingLock);
  StagingLock = -1;
  return true;
}

}  // namespace quentaro::platform
