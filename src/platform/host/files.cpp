// Binary files, attributes, time stamps and result codes on the host.
//
// Host errors become DOS result codes here. Errors that mean the medium
// itself is in trouble (read-only file system, vanished device, I/O error)
// go to the critical-error handler first, which may have the host call
// repeated.
//
// Files that are created replace their target safely: the bytes go to a
// hidden file beside the target, and only a close after writes that all
// succeeded moves it over the target. Until then the target is untouched.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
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

CriticalAction StandardCriticalHandler(const CriticalErrorEvent&) {
  return CriticalAction::Fail;
}

CriticalErrorHandlerProc CriticalErrorHandler = StandardCriticalHandler;

namespace {

constexpr std::uint16_t FileNotFound = 2;
constexpr std::uint16_t PathNotFound = 3;
constexpr std::uint16_t TooManyOpenFiles = 4;
constexpr std::uint16_t AccessDenied = 5;
constexpr std::uint16_t ReadFault = 100;
constexpr std::uint16_t DiskFull = 101;
constexpr std::uint16_t FileNotOpen = 103;
constexpr std::uint16_t NotOpenForOutput = 105;
constexpr std::uint16_t DeviceErrorBase = 150;

constexpr int MaxSymbolicLinks = 40;

std::uint16_t IoResult = 0;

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

// The DOS critical-error code of a host error, or -1 when it is an ordinary
// error of the file rather than of the medium.
int DeviceErrorCode(int error) {
  switch (error) {
    case EROFS:
      return 0;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return 2;
    case EIO:
      return 12;
    default:
      return -1;
  }
}

// Runs a host call (one that answers -1 with errno on failure) until it
// succeeds, fails with an ordinary error (classify gives its result code),
// or fails with a device error that the critical-error handler does not
// retry (150 + the device code).
template <typename Call, typename Classify>
long WithDeviceRetry(std::uint8_t drive, Call call, Classify classify, std::uint16_t& code) {
  for (;;) {
    const long result = call();
    if (result >= 0) {
      code = 0;
      return result;
    }
    const int error = errno;
    if (error == EINTR) continue;
    const int device = DeviceErrorCode(error);
    if (device < 0) {
      code = classify(error);
      return -1;
    }
    CriticalErrorEvent event;
    event.drive = drive;
    event.code = static_cast<std::uint8_t>(device);
    const CriticalErrorHandlerProc handler =
        CriticalErrorHandler != nullptr ? CriticalErrorHandler : StandardCriticalHandler;
    if (handler(event) == CriticalAction::Retry) continue;
    code = static_cast<std::uint16_t>(DeviceErrorBase + device);
    return -1;
  }
}

std::string ParentOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string BaseNameOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool IsDirectory(const std::string& hostPath) {
  struct stat info;
  return stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Result code of a failed lookup, open or create of hostPath: a missing
// name in a directory that exists is a missing file, else a missing path.
std::uint16_t NameErrorCode(int error, const std::string& hostPath) {
  switch (error) {
    case ENOENT:
      return IsDirectory(ParentOf(hostPath)) ? FileNotFound : PathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return DiskFull;
    default:  // EACCES, EPERM, EISDIR, ETXTBSY and the rest
      return AccessDenied;
  }
}

std::uint16_t ReadErrorCode(int error) {
  return error == EISDIR ? AccessDenied : ReadFault;
}

std::uint16_t WriteErrorCode(int error) {
  return error == EBADF ? NotOpenForOutput : DiskFull;
}

std::uint16_t RenameErrorCode(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return DiskFull;
    case ENOENT:
    case ENOTDIR:
      return PathNotFound;
    default:
      return AccessDenied;
  }
}

bool InSupplementaryGroup(gid_t group) {
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int filled = getgroups(count, groups.data());
  for (int i = 0; i < filled; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

// Write permission by the permission bits that apply to the effective user.
// Decided from the bits and not by asking the kernel, because the kernel
// lets the super-user write anything and no file would be read-only. For
// the super-user every class applies: a file is read-only when no one may
// write it, so that files of other users stay editable.
bool WritableByUser(const struct stat& info) {
  const uid_t user = geteuid();
  if (user == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  if (info.st_uid == user) return (info.st_mode & S_IWUSR) != 0;
  if (info.st_gid == getegid() || InSupplementaryGroup(info.st_gid)) {
    return (info.st_mode & S_IWGRP) != 0;
  }
  return (info.st_mode & S_IWOTH) != 0;
}

void BindRecord(BinaryFile& file, std::string_view dosName) {
  file.handle = -1;
  file.name = dosName;
  file.replacement = -1;
  file.writeFailed = false;
}

std::uint8_t DriveOf(const BinaryFile& file) {
  return DriveOfDosName(file.name.View());
}

// Opens an existing file; needWrite asks for read and write access, which a
// file that the user may only read does not give (5).
void OpenExisting(BinaryFile& file, std::string_view dosName, bool needWrite) {
  BindRecord(file, dosName);
  const std::string host = HostPathOf(dosName);
  if (host.empty()) return SetIoResult(PathNotFound);
  const std::uint8_t drive = DriveOfDosName(dosName);
  auto nameError = [&host](int error) { return NameErrorCode(error, host); };
  std::uint16_t code = 0;

  struct stat info;
  if (WithDeviceRetry(
          drive, [&] { return static_cast<long>(stat(host.c_str(), &info)); }, nameError, code) <
      0) {
    return SetIoResult(code);
  }
  if (S_ISDIR(info.st_mode) || (needWrite && !WritableByUser(info))) {
    return SetIoResult(AccessDenied);
  }
  const int flags = (needWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  const long handle = WithDeviceRetry(
      drive, [&] { return static_cast<long>(open(host.c_str(), flags)); }, nameError, code);
  if (handle < 0) return SetIoResult(code);
  file.handle = static_cast<int>(handle);
  SetIoResult(0);
}

// Follows symbolic links from hostPath to the name that a replacement must
// take. Returns 0 and the name, or the result code: a link chain that ends
// in a missing directory is a missing path (3).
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
    target = (!text.empty() && text.front() == '/') ? text : ParentOf(target) + "/" + text;
  }
  return PathNotFound;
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
  const std::uint8_t drive = DriveOf(file);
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

std::uint16_t PeekIoResult() {
  return IoResult;
}
void SetIoResult(std::uint16_t code) {
  IoResult = code;
}

std::uint16_t FetchIoResult() {
  const std::uint16_t code = IoResult;
  IoResult = 0;
  return code;
}

// ---- Attributes ------------------------------------------------------------

bool GetFileAttributes(std::string_view dosName, std::uint8_t& attributes) {
  const std::string host = HostPathOf(dosName);
  if (host.empty()) {
    SetIoResult(PathNotFound);
    return false;
  }
  struct stat info;
  std::uint16_t code = 0;
  if (WithDeviceRetry(
          DriveOfDosName(dosName), [&] { return static_cast<long>(stat(host.c_str(), &info)); },
          [&host](int error) { return NameErrorCode(error, host); }, code) < 0) {
    SetIoResult(code);
    return false;
  }
  attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= AttrDirectory;
  if (BaseNameOf(host).starts_with('.')) attributes |= AttrHidden;
  if (!WritableByUser(info)) attributes |= AttrReadOnly;
  SetIoResult(0);
  return true;
}

bool FindEntry(std::string_view dosName, std::uint8_t allowedAttributes) {
  const std::uint16_t pending = IoResult;
  std::uint8_t attributes = 0;
  const bool exists = GetFileAttributes(dosName, attributes);
  IoResult = pending;
  if (!exists) return false;
  const std::uint8_t special = attributes & ~(AttrReadOnly | AttrArchive);
  return (special & ~allowedAttributes) == 0;
}

// ---- Binary files ----------------------------------------------------------

void OpenBinaryExisting(BinaryFile& file, std::string_view dosName) {
  OpenExisting(file, dosName, true);
}

void OpenBinaryForReading(BinaryFile& file, std::string_view dosName) {
  OpenExisting(file, dosName, false);
}

void CreateBinary(BinaryFile& file, std::string_view dosName) {
  BindRecord(file, dosName);
  IgnoreFileSizeSignal();
  const std::string host = HostPathOf(dosName);
  if (host.empty()) return SetIoResult(PathNotFound);
  const std::uint8_t drive = DriveOfDosName(dosName);

  std::string target;
  std::uint16_t code = ReplacementTarget(drive, host, target);
  if (code != 0) return SetIoResult(code);
  auto nameError = [&target](int error) { return NameErrorCode(error, target); };

  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode) || !WritableByUser(info)) return SetIoResult(AccessDenied);
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe cannot be renamed over: it is written in place.
      const long handle = WithDeviceRetry(
          drive, [&] { return static_cast<long>(open(target.c_str(), O_RDWR | O_CLOEXEC)); },
          nameError, code);
      if (handle < 0) return SetIoResult(code);
      file.handle = static_cast<int>(handle);
      return SetIoResult(0);
    }
  }

  // The temporary name starts with "." so that it is hidden.
  std::string temp;
  const long handle = WithDeviceRetry(
      drive,
      [&] {
        temp = ParentOf(target) + "/." + BaseNameOf(target) + ".XXXXXX";
        return static_cast<long>(mkstemp(temp.data()));
      },
      nameError, code);
  if (handle < 0) return SetIoResult(code);
  const int fd = static_cast<int>(handle);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (exists) {
    // Owner first: changing it may clear the set-id bits that chmod restores.
    // Only the super-user may give a file away; others keep at least the
    // group where they belong to it.
    if (info.st_uid != geteuid() || info.st_gid != getegid()) {
      if (fchown(fd, info.st_uid, info.st_gid) != 0 &&
          fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
        // The file stays ours; its contents and permissions are what count.
      }
    }
    fchmod(fd, info.st_mode & 07777);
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
  SetIoResult(0);
}

std::uint16_t ReadBinary(BinaryFile& file, void* buffer, std::uint16_t count) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return 0;
  }
  char* bytes = static_cast<char*>(buffer);
  std::size_t moved = 0;
  std::uint16_t code = 0;
  while (moved < count) {
    const long n = WithDeviceRetry(
        DriveOf(file),
        [&] { return static_cast<long>(read(file.handle, bytes + moved, count - moved)); },
        ReadErrorCode, code);
    if (n < 0) {
      SetIoResult(code);
      return 0;
    }
    if (n == 0) break;
    moved += static_cast<std::size_t>(n);
  }
  SetIoResult(0);
  return static_cast<std::uint16_t>(moved);
}

std::uint16_t WriteBinary(BinaryFile& file, const void* buffer, std::uint16_t count) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return 0;
  }
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t moved = 0;
  std::uint16_t code = 0;
  while (moved < count) {
    const long n = WithDeviceRetry(
        DriveOf(file),
        [&] { return static_cast<long>(write(file.handle, bytes + moved, count - moved)); },
        WriteErrorCode, code);
    if (n <= 0) {
      file.writeFailed = true;
      SetIoResult(n < 0 ? code : DiskFull);
      return 0;
    }
    moved += static_cast<std::size_t>(n);
  }
  SetIoResult(0);
  return count;
}

bool AtEndBinary(BinaryFile& file) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return true;
  }
  struct stat info;
  const off_t position = lseek(file.handle, 0, SEEK_CUR);
  if (fstat(file.handle, &info) != 0 || position < 0) {
    SetIoResult(ReadFault);
    return true;
  }
  SetIoResult(0);
  return position >= info.st_size;
}

void CloseBinary(BinaryFile& file) {
  if (file.handle < 0) return SetIoResult(FileNotOpen);
  std::uint16_t code = 0;
  if (Replacement* replacement = ReplacementOf(file)) {
    if (file.writeFailed) {
      close(file.handle);
      DropReplacement(*replacement);
    } else {
      code = CompleteReplacement(file, *replacement);
    }
  } else {
    // Files written in place are the devices and pipes; nothing is left
    // to report once their writes went through.
    close(file.handle);
  }
  file.handle = -1;
  file.replacement = -1;
  file.writeFailed = false;
  SetIoResult(code);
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

// ---- Date and time ---------------------------------------------------------

bool GetFileTime(const BinaryFile& file, std::uint32_t& packed) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return false;
  }
  struct stat info;
  std::uint16_t code = 0;
  if (WithDeviceRetry(
          DriveOf(file), [&] { return static_cast<long>(fstat(file.handle, &info)); },
          ReadErrorCode, code) < 0) {
    SetIoResult(code);
    return false;
  }
  const time_t seconds = info.st_mtime;
  tm local = {};
  if (localtime_r(&seconds, &local) == nullptr) {
    SetIoResult(ReadFault);
    return false;
  }
  packed = PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
  SetIoResult(0);
  return true;
}

bool SetFileTime(BinaryFile& file, std::uint32_t packed) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return false;
  }
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  tm local = {};
  local.tm_year = static_cast<int>(1980 + (date >> 9)) - 1900;
  local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  local.tm_mday = static_cast<int>(date & 0x1F);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 0x3F);
  local.tm_sec = static_cast<int>(time & 0x1F) * 2;
  local.tm_isdst = -1;
  const timespec stamp = {mktime(&local), 0};
  const timespec times[2] = {{0, UTIME_OMIT}, stamp};
  std::uint16_t code = 0;
  if (WithDeviceRetry(
          DriveOf(file), [&] { return static_cast<long>(futimens(file.handle, times)); },
          [](int) { return AccessDenied; }, code) < 0) {
    SetIoResult(code);
    return false;
  }
  // Writes after this would move the stamp on; the close sets it again.
  if (Replacement* replacement = ReplacementOf(file)) {
    replacement->timeSet = true;
    replacement->time = stamp;
  }
  SetIoResult(0);
  return true;
}

}  // namespace quentaro::platform
