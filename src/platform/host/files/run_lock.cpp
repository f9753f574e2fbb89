// The lock that keeps runs on one data file apart: an exclusive flock on the
// folder that really holds the data file, found after the links to it are
// followed, so that runs that reach one file through links in different
// folders take one lock. The file itself would not do: it may not exist yet,
// and every save replaces it by a new file, so a run waiting on the old one
// would get a lock nobody else asks for.
//
// A file with several hard links is one file under names in several folders:
// its own lock is taken too, after its folder's. A name is replaced only by a
// run that holds its folder's lock, so the file that a run waits for under its
// name is still the one there when the wait ends (a save through another name
// gives that name a new file and leaves this one as it was).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_drive.h"

namespace quentaro::platform {

namespace {

struct HeldLock {
  int handle = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

std::vector<HeldLock> HeldLocks;

// One call's waits: the notice comes once, however many locks it waits for.
struct LockRequest {
  std::string_view dosName;
  LockWaitNotice onWait = NoLockWaitNotice;
  bool noticed = false;
};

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

// Locks what handle is open on and keeps handle; a lock that this run holds
// already, or one that the host cannot give, closes it.
void LockOpenHandle(int handle, LockRequest& request) {
  if (handle < 0) return;
  struct stat info;
  if (fstat(handle, &info) != 0 || AlreadyHeld(info) || !WaitForLock(handle, request)) {
    close(handle);
    return;
  }
  HeldLocks.push_back({handle, info.st_dev, info.st_ino});
}

// A descriptor of the regular file named in file's folder, for its lock only:
// opened without waiting (a pipe put there meanwhile) and for writing where
// it may not be read; -1 when neither can be had.
int OpenForLock(const FolderEntry& file) {
  constexpr int Flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int handle = openat(file.folder, file.name.c_str(), O_RDONLY | Flags);
  if (handle < 0 && errno == EACCES)
    handle = openat(file.folder, file.name.c_str(), O_WRONLY | Flags);
  struct stat info;
  if (handle >= 0 && (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(handle);
    handle = -1;
  }
  return handle;
}

}  // namespace

void LockFolderOfFile(std::uint8_t drive, std::string_view dosName, const std::string& host,
                      LockWaitNotice onWait) {
  // The file the name leads to; a name whose links lead into no folder at
  // all keeps the folder that holds the name.
  FolderEntry file;
  if (OpenReplacementTarget(drive, host, file) != 0 && OpenFolderEntry(AT_FDCWD, host, file) != 0) {
    return;
  }
  LockRequest request{dosName, onWait};
  LockOpenHandle(openat(file.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), request);
  struct stat info;
  if (fstatat(file.folder, file.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
      info.st_nlink > 1) {
    LockOpenHandle(OpenForLock(file), request);
  }
  CloseFolderEntry(file);
}

void LockImageFile(std::uint8_t drive, std::string_view dosName, const std::string&,
                   LockWaitNotice onWait) {
  LockRequest request{dosName, onWait};
  LockOpenHandle(
      open(ImageLocationOf(drive).imagePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC),
      request);
  ForgetImageIfChanged(drive);
}

void LockDataFile(std::string_view dosName, LockWaitNotice onWait) {
  const std::string host = LocalPathOf(dosName);
  if (host.empty()) return;
  const std::uint8_t drive = DriveOfDosName(dosName);
  BackendOf(drive).Lock(drive, dosName, host, onWait);
}

std::vector<int> RunLockHandles() {
  std::vector<int> handles;
  for (const HeldLock& held : HeldLocks) handles.push_back(held.handle);
  return handles;
}

void ReleaseDataFileLocks() {
  SyncWrittenImages();  // what was written under the lock is on the disk before it goes
  for (const HeldLock& held : HeldLocks) close(held.handle);
  HeldLocks.clear();
}

}  // namespace quentaro::platform
