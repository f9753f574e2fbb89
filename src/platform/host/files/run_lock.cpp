// The run locks: whatever a drive's backend locks (see its Lock) is held
// here, one exclusive flock per file or folder, until the locks are given
// up or the program ends.
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

struct HeldLock {
  int handle = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<HeldLock> HeldLocks;

bool AlreadyHeld(const struct stat& info) {
  for (const HeldLock& held : HeldLocks) {
    if (held.device == info.st_dev && held.inode == info.st_ino) return true;
  }
  return false;
}

// Takes handle's lock, waiting while another run holds it (with the notice
// before the first wait); false when the host cannot lock.
bool WaitForLock(int handle, LockRequest& request) {
  if (flock(handle, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  if (!request.noticed && request.onWait != nullptr) request.onWait(request.dosName);
  request.noticed = true;
  int result;
  do {
    result = flock(handle, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

void LockOpenHandle(int handle, LockRequest& request) {
  if (handle < 0) return;
  struct stat info;
  if (fstat(handle, &info) != 0 || AlreadyHeld(info) || !WaitForLock(handle, request)) {
    close(handle);
    return;
  }
  HeldLocks.push_back({handle, info.st_dev, info.st_ino});
}

void LockDataFile(std::string_view dosName, LockWaitNotice onWait) {
  struct stat entry;
  const DriveFile file = LocateFile(dosName, entry);
  if (file.local.empty()) return;
  BackendOf(file.drive).Lock(file, dosName, onWait);
}

std::vector<int> RunLockHandles() {
  std::vector<int> handles;
  for (const HeldLock& held : HeldLocks) handles.push_back(held.handle);
  return handles;
}

void ReleaseDataFileLocks() {
  SyncDriveWrites();  // what was written under the lock is on the disk before it goes
  for (const HeldLock& held : HeldLocks) close(held.handle);
  HeldLocks.clear();
}

}  // namespace quentaro::platform
