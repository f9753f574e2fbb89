// Safe replacements: the bytes of a file that is created go to a hidden file
// beside the target, and only a close after writes that all succeeded moves
// it over the target. Until then the target is untouched.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/drives.h"
#include "platform/host/file_internals.h"

namespace quentaro::platform {

namespace {

// A safe replacement in progress: the descriptor writes tempPath, which a
// good close renames to targetPath.
struct Replacement {
  bool active = false;
  int handle = -1;
  std::string tempPath;
  std::string targetPath;
  bool timeSet = false;
  timespec time = {};
};

std::vector<Replacement> Replacements;

// The temporary names of the first replacements, mirrored where a fatal
// signal handler can remove them without allocating or locking.
constexpr int MaxSignalTemporaries = 16;
char SignalTemporaryPaths[MaxSignalTemporaries][PATH_MAX];
volatile sig_atomic_t SignalTemporaryInUse[MaxSignalTemporaries];

void MirrorTemporary(int slot, const std::string& path) {
  if (slot < 0 || slot >= MaxSignalTemporaries || path.size() >= PATH_MAX) return;
  SignalTemporaryInUse[slot] = 0;
  std::memcpy(SignalTemporaryPaths[slot], path.c_str(), path.size() + 1);
  SignalTemporaryInUse[slot] = 1;
}

void ForgetTemporary(const Replacement& replacement) {
  const std::ptrdiff_t slot = &replacement - Replacements.data();
  if (slot >= 0 && slot < MaxSignalTemporaries) SignalTemporaryInUse[slot] = 0;
}

mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int NewReplacementSlot() {
  for (std::size_t i = 0; i < Replacements.size(); ++i) {
    if (!Replacements[i].active) return static_cast<int>(i);
  }
  Replacements.emplace_back();
  return static_cast<int>(Replacements.size() - 1);
}

Replacement* ReplacementOf(const BinaryFile& file) {
  if (file.replacement < 0 || file.replacement >= static_cast<int>(Replacements.size())) {
    return nullptr;
  }
  Replacement& replacement = Replacements[static_cast<std::size_t>(file.replacement)];
  return replacement.active && replacement.handle == file.handle ? &replacement : nullptr;
}

void DropReplacement(Replacement& replacement) {
  ForgetTemporary(replacement);
  unlink(replacement.tempPath.c_str());
  replacement = Replacement{};
}

// Finishes a replacement at close: the contents made durable, the time
// stamp set, and the file moved over its target. Returns the result code.
std::uint16_t CompleteReplacement(BinaryFile& file, Replacement& replacement) {
  const std::uint8_t drive = DriveOfDosName(file.name);
  std::uint16_t code = 0;
  if (replacement.timeSet) {
    const timespec times[2] = {{0, UTIME_OMIT}, replacement.time};
    futimens(file.handle, times);  // already set once when asked; a failure was reported then
  }
  // A file system that cannot sync (EINVAL, ENOTSUP) still takes the rename.
  WithDeviceRetry(
      drive,
      [&] {
        const int synced = fsync(file.handle);
        return static_cast<long>(synced != 0 && (errno == EINVAL || errno == ENOTSUP) ? 0 : synced);
      },
      WriteErrorCode, code);
  close(file.handle);
  if (code == 0) {
    WithDeviceRetry(
        drive,
        [&] {
          return static_cast<long>(
              rename(replacement.tempPath.c_str(), replacement.targetPath.c_str()));
        },
        RenameErrorCode, code);
  }
  if (code == 0) {
    ForgetTemporary(replacement);
    replacement = Replacement{};
  } else {
    DropReplacement(replacement);
  }
  return code;
}

}  // namespace

std::uint16_t BeginReplacement(BinaryFile& file, std::uint8_t drive, const std::string& target,
                               const struct stat* info) {
  // The temporary name starts with "." so that it is hidden.
  std::string temp;
  std::uint16_t code = 0;
  const long handle = WithDeviceRetry(
      drive,
      [&] {
        temp = ParentOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
        return static_cast<long>(mkstemp(temp.data()));
      },
      [&target](int error) { return NameErrorCode(error, target); }, code);
  if (handle < 0) return code;
  const int fd = static_cast<int>(handle);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (info != nullptr) {
    // Owner first: changing it may clear the set-id bits that chmod restores.
    // Only the super-user may give a file away; others keep at least the
    // group where they belong to it.
    if (info->st_uid != geteuid() || info->st_gid != getegid()) {
      if (fchown(fd, info->st_uid, info->st_gid) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), info->st_gid) != 0) {
        // The file stays ours; its contents and permissions are what count.
      }
    }
    fchmod(fd, info->st_mode & 07777);
  } else {
    fchmod(fd, CreationMode());
  }

  const int slot = NewReplacementSlot();
  Replacement& replacement = Replacements[static_cast<std::size_t>(slot)];
  replacement.active = true;
  replacement.handle = fd;
  replacement.tempPath = temp;
  replacement.targetPath = target;
  MirrorTemporary(slot, temp);
  file.handle = fd;
  file.replacement = slot;
  return 0;
}

bool HasReplacement(const BinaryFile& file) {
  return ReplacementOf(file) != nullptr;
}

void RememberReplacementTime(const BinaryFile& file, const timespec& stamp) {
  if (Replacement* replacement = ReplacementOf(file)) {
    replacement->timeSet = true;
    replacement->time = stamp;
  }
}

std::uint16_t FinishReplacement(BinaryFile& file, bool complete) {
  Replacement* replacement = ReplacementOf(file);
  if (replacement == nullptr) return 0;
  if (complete) return CompleteReplacement(file, *replacement);
  close(file.handle);
  DropReplacement(*replacement);
  return 0;
}

void DiscardPendingReplacementsFromSignal() {
  for (int i = 0; i < MaxSignalTemporaries; ++i) {
    if (SignalTemporaryInUse[i] != 0) unlink(SignalTemporaryPaths[i]);
  }
}

void DiscardPendingReplacements() {
  // The descriptors stay open: their records may still name them, and a
  // descriptor number must not come back for another file while they do.
  for (Replacement& replacement : Replacements) {
    if (replacement.active) DropReplacement(replacement);
  }
}

}  // namespace quentaro::platform
