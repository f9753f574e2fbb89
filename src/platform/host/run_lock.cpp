// The lock that keeps runs on one data file apart: an exclusive flock on the
// folder of the data file. The file itself would not do: it may not exist
// yet, and every save replaces it by a new file, so a run waiting on the old
// one would get a lock nobody else asks for.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/file_internals.h"

namespace quentaro::platform {

namespace {

struct HeldLock {
  int handle = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<HeldLock> HeldLocks;

}  // namespace

void LockDataFile(std::string_view dosName, LockWaitNotice onWait) {
  const std::string host = HostPathOf(dosName);
  if (host.empty()) return;
  const int folder = open(ParentOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  struct stat info;
  if (fstat(folder, &info) != 0) {
    close(folder);
    return;
  }
  for (const HeldLock& held : HeldLocks) {
    if (held.device == info.st_dev && held.inode == info.st_ino) {
      close(folder);
      return;
    }
  }
  if (flock(folder, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      close(folder);
      return;
    }
    if (onWait != nullptr) onWait(dosName);
    int locked;
    do {
      locked = flock(folder, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      close(folder);
      return;
    }
  }
  HeldLocks.push_back({folder, info.st_dev, info.st_ino});
}

void ReleaseDataFileLocks() {
  for (const HeldLock& held : HeldLocks) close(held.handle);
  HeldLocks.clear();
}

}  // namespace quentaro::platform
