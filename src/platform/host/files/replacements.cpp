// Safe replacements: the bytes of a file that is created go to a hidden file
// beside the target, and only a close after writes that all succeeded moves
// it over the target. Until then the target is untouched.
//
// The hidden file is named ".NAME.XXXXXX" (NAME cut to a length that keeps
// the whole name short) and holds an exclusive flock while it is written. A
// run killed outright (SIGKILL, a power cut) leaves it behind; its lock dies
// with the run, so the next replacement of that target removes every such
// name in the folder that nobody holds.
//
// The copy is made, moved and removed by its name in the target's folder,
// which is opened once for the whole replacement: the full host path of the
// copy is never formed, so a target that can be read under its full path is
// replaced however close that path comes to the host's limit.
//
// Where no new file can be made beside the target (a folder without write
// permission) or the folder refuses the move (a sticky folder and someone
// else's file) but the target itself may be written, it is written in place,
// as on DOS: that keeps the file, but not the safety of the replacement.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

// A safe replacement in progress: the descriptor writes tempName in folder,
// which a good close renames to targetName there.
struct Replacement {
  bool active = false;
  int handle = -1;
  int folder = -1;  // the target's folder, open for the replacement's lifetime
  std::string tempName;
  std::string targetName;
  bool inPlace = false;  // handle writes the target itself; tempName is empty
  bool timeSet = false;
  bool writtenSinceTime = false;  // a write moved the stamp on after it was set
  timespec time = {};
};

std::vector<Replacement> Replacements;

// The temporary names of the first replacements with their folders,
// mirrored where a fatal signal handler can remove them without allocating
// or locking.
struct SignalTemporary {
  int folder = -1;
  char name[NAME_MAX + 1] = {};
};
constexpr int MaxSignalTemporaries = 16;
SignalTemporary SignalTemporaries[MaxSignalTemporaries];
volatile sig_atomic_t SignalTemporaryInUse[MaxSignalTemporaries];

void MirrorTemporary(int slot, int folder, const std::string& name) {
  if (slot < 0 || slot >= MaxSignalTemporaries || name.size() > NAME_MAX) return;
  SignalTemporaryInUse[slot] = 0;
  SignalTemporaries[slot].folder = folder;
  std::memcpy(SignalTemporaries[slot].name, name.c_str(), name.size() + 1);
  SignalTemporaryInUse[slot] = 1;
}

void ForgetTemporary(const Replacement& replacement) {
  const std::ptrdiff_t slot = &replacement - Replacements.data();
  if (slot >= 0 && slot < MaxSignalTemporaries) SignalTemporaryInUse[slot] = 0;
}

// The longest part of the target's name that goes into a temporary name, so
// that a long name (a link to one, say) cannot push it past the host's limit.
constexpr std::size_t MaxNameInTemporary = 64;
constexpr std::size_t TemporarySuffixLength = 6;  // mkstemp's XXXXXX

std::string TemporaryPrefix(const std::string& targetName) {
  return "." + targetName.substr(0, MaxNameInTemporary) + ".";
}

bool IsTemporaryNameOf(std::string_view name, const std::string& prefix) {
  if (name.size() != prefix.size() + TemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  for (const char c : name.substr(prefix.size())) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric) return false;
  }
  return true;
}

// Result code of a failed open or creation of a name in an open folder
// (where a missing name means that the folder itself has gone).
std::uint16_t InFolderErrorCode(int error) {
  return error == ENOENT ? PathNotFound : NameErrorCode(error, std::string());
}

// Removes the unfinished copies that killed runs left for target: regular
// files of exactly the temporary form whose lock nobody holds.
void RemoveLeftoversOf(const FolderEntry& target) {
  const std::string prefix = TemporaryPrefix(target.name);
  const int readable = openat(target.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return;
  DIR* listing = fdopendir(readable);
  if (listing == nullptr) {
    close(readable);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(listing)) {
    if (IsTemporaryNameOf(entry->d_name, prefix)) leftovers.emplace_back(entry->d_name);
  }
  closedir(listing);
  for (const std::string& name : leftovers) {
    const int fd =
        openat(target.folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened, named;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        fstatat(target.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      unlinkat(target.folder, name.c_str(), 0);
    }
    close(fd);
  }
}

// Makes the hidden copy as mkostemp would, but by its name in the folder:
// prefix and six random letters and digits, never an existing name.
int CreateTemporary(int folder, const std::string& prefix, std::string& name) {
  static constexpr char Characters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t value = 0;  // drawn once, then stepped for every name tried
  static bool seeded = false;
  if (!seeded && getentropy(&value, sizeof value) != 0) {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    value = (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(getpid());
  }
  seeded = true;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    value = value * 6364136223846793005u + 1442695040888963407u;
    name = prefix;
    std::uint64_t bits = value >> 16;
    for (std::size_t i = 0; i < TemporarySuffixLength; ++i, bits /= 62) {
      name += Characters[bits % 62];
    }
    const int handle = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;  // EEXIST
}

// Every signal that can be blocked, so that a handler never sees a temporary
// file that exists but is not yet recorded for removal.
sigset_t BlockAllSignals() {
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  return previous;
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

// The record ends: the signal handler forgets it before its folder closes.
void EndReplacement(Replacement& replacement) {
  ForgetTemporary(replacement);
  if (replacement.folder >= 0) close(replacement.folder);
  replacement = Replacement{};
}

void DropReplacement(Replacement& replacement) {
  if (!replacement.inPlace) unlinkat(replacement.folder, replacement.tempName.c_str(), 0);
  EndReplacement(replacement);
}

// A file system that cannot sync (EINVAL, ENOTSUP) still keeps the bytes.
std::uint16_t SyncFile(std::uint8_t drive, int handle) {
  std::uint16_t code = 0;
  if (!BackendOf(drive).syncCopies) return 0;  // a staging copy: the drive's file is elsewhere
  WithDeviceRetry(
      drive,
      [&] {
        const int synced = fsync(handle);
        return static_cast<long>(synced != 0 && (errno == EINVAL || errno == ENOTSUP) ? 0 : synced);
      },
      WriteErrorCode, code);
  return code;
}

void ApplyTime(int handle, const Replacement& replacement) {
  if (!replacement.timeSet) return;
  const timespec times[2] = {{0, UTIME_OMIT}, replacement.time};
  futimens(handle, times);  // already set once when asked; a failure was reported then
}

// Ends a file written in place: cut to what was written, stamped, synced.
std::uint16_t FinishInPlace(std::uint8_t drive, int handle, const Replacement& replacement) {
  const off_t length = lseek(handle, 0, SEEK_CUR);
  std::uint16_t code = 0;
  if (length < 0 || WithDeviceRetry(
                        drive, [&] { return static_cast<long>(ftruncate(handle, length)); },
                        WriteErrorCode, code) < 0) {
    if (code == 0) code = DiskFull;
  }
  ApplyTime(handle, replacement);
  if (code == 0) code = SyncFile(drive, handle);
  return code;
}

// The complete copy could not be moved over the target: its bytes are
// written into the target instead.
std::uint16_t CopyIntoTarget(std::uint8_t drive, int copy, const Replacement& replacement) {
  std::uint16_t code = 0;
  const long target = WithDeviceRetry(
      drive,
      [&] {
        return static_cast<long>(openat(replacement.folder, replacement.targetName.c_str(),
                                        O_WRONLY | O_CLOEXEC | O_NOCTTY));
      },
      InFolderErrorCode, code);
  if (target < 0) return code;
  const int out = static_cast<int>(target);
  char buffer[16384];
  lseek(copy, 0, SEEK_SET);
  for (;;) {
    const long n = WithDeviceRetry(
        drive, [&] { return static_cast<long>(read(copy, buffer, sizeof buffer)); }, ReadErrorCode,
        code);
    if (n <= 0) break;
    for (long done = 0; done < n && code == 0;) {
      const long written = WithDeviceRetry(
          drive, [&] { return static_cast<long>(write(out, buffer + done, n - done)); },
          WriteErrorCode, code);
      if (written > 0) done += written;
    }
    if (code != 0) break;
  }
  if (code == 0) code = FinishInPlace(drive, out, replacement);
  close(out);
  return code;
}

// Finishes a replacement at close: the contents made durable, the time
// stamp set, and the file moved over its target. Returns the result code.
std::uint16_t CompleteReplacement(BinaryFile& file, Replacement& replacement) {
  const std::uint8_t drive = DriveOfDosName(file.name);
  if (replacement.inPlace) {
    const std::uint16_t code = FinishInPlace(drive, file.handle, replacement);
    close(file.handle);
    EndReplacement(replacement);
    return code;
  }
  // The copy still has its stamp unless a write came after it was set (a
  // file written in place or copied into its target is always stamped
  // again: its writes and the cut to length came after).
  if (replacement.writtenSinceTime) ApplyTime(file.handle, replacement);
  std::uint16_t code = SyncFile(drive, file.handle);
  bool copied = false;
  if (code == 0) {
    WithDeviceRetry(
        drive,
        [&] {
          return static_cast<long>(renameat(replacement.folder, replacement.tempName.c_str(),
                                            replacement.folder, replacement.targetName.c_str()));
        },
        RenameErrorCode, code);
    struct stat target;
    if (code == AccessDenied &&
        fstatat(replacement.folder, replacement.targetName.c_str(), &target, 0) == 0 &&
        S_ISREG(target.st_mode) && WritableByUser(target)) {
      code = CopyIntoTarget(drive, file.handle, replacement);
      copied = true;
    }
  }
  close(file.handle);
  if (code == 0 && !copied) {
    EndReplacement(replacement);
  } else {
    DropReplacement(replacement);  // failed, or copied into the target
  }
  return code;
}

// The folder allows no new file, but the target may be written.
std::uint16_t BeginInPlace(BinaryFile& file, std::uint8_t drive, FolderEntry& target) {
  std::uint16_t code = 0;
  const long handle = WithDeviceRetry(
      drive,
      [&] {
        return static_cast<long>(
            openat(target.folder, target.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
      },
      InFolderErrorCode, code);
  if (handle < 0) {
    CloseFolderEntry(target);
    return code;
  }
  const int slot = NewReplacementSlot();
  Replacement& replacement = Replacements[static_cast<std::size_t>(slot)];
  replacement.active = true;
  replacement.inPlace = true;
  replacement.handle = static_cast<int>(handle);
  replacement.folder = target.folder;
  replacement.targetName = target.name;
  target.folder = -1;
  file.handle = replacement.handle;
  file.replacement = slot;
  return 0;
}

}  // namespace

std::uint16_t BeginReplacement(BinaryFile& file, std::uint8_t drive, FolderEntry& target,
                               const struct stat* info) {
  RemoveLeftoversOf(target);
  // The temporary name starts with "." so that it is hidden.
  const std::string prefix = TemporaryPrefix(target.name);
  std::string temp;
  std::uint16_t code = 0;
  const sigset_t previous = BlockAllSignals();
  const long handle = WithDeviceRetry(
      drive, [&] { return static_cast<long>(CreateTemporary(target.folder, prefix, temp)); },
      InFolderErrorCode, code);
  if (handle < 0) {
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (code == AccessDenied && info != nullptr) return BeginInPlace(file, drive, target);
    CloseFolderEntry(target);
    return code;
  }
  const int fd = static_cast<int>(handle);
  flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
  const int slot = NewReplacementSlot();
  MirrorTemporary(slot, target.folder, temp);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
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

  Replacement& replacement = Replacements[static_cast<std::size_t>(slot)];
  replacement.active = true;
  replacement.handle = fd;
  replacement.folder = target.folder;
  replacement.tempName = temp;
  replacement.targetName = target.name;
  target.folder = -1;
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
    replacement->writtenSinceTime = false;
    replacement->time = stamp;
  }
}

void NoteReplacementWrite(const BinaryFile& file) {
  if (Replacement* replacement = ReplacementOf(file)) replacement->writtenSinceTime = true;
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
    if (SignalTemporaryInUse[i] != 0) {
      unlinkat(SignalTemporaries[i].folder, SignalTemporaries[i].name, 0);
    }
  }
}

void DiscardPendingReplacements() {
  // The descriptors stay open: their records may still name them, and a
  // descriptor number must not come back for another file while they do.
  for (Replacement& replacement : Replacements) {
    if (replacement.active) DropReplacement(replacement);
  }
  DiscardDriveCopies();  // the host copies of image drives' files go with them
}

}  // namespace quentaro::platform
