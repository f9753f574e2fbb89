// Result codes of the host file layer, and the one mapping of host errors
// onto them. Errors that mean the medium itself is in trouble (read-only file
// system, vanished device, I/O error) go to the critical-error handler first,
// which may have the host call repeated. Beside each code the host's own
// side of the failure is kept (the host file and the host's reason), for the
// reports to name what the DOS words cannot.
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

CriticalAction StandardCriticalHandler(const CriticalErrorEvent&) {
  return CriticalAction::Fail;
}

CriticalErrorHandlerProc CriticalErrorHandler = StandardCriticalHandler;

namespace {

std::uint16_t IoResult = 0;

// What the operation in progress has learnt of its failure so far, and the
// cause of the latest failure (until it is taken).
HostCause Pending;
HostCause Latest;

// Where the host's words say "permission denied", what would give it: the
// owner named when the file is another user's, else the chmod to run.
std::string PermissionHint(const std::string& hostPath, bool writing) {
  struct stat info;
  if (hostPath.empty() || stat(hostPath.c_str(), &info) != 0) return "";
  const bool folder = S_ISDIR(info.st_mode);
  const char* access = writing ? "w" : folder ? "rx" : "r";
  if (info.st_uid != geteuid() && geteuid() != 0) {
    const passwd* owner = getpwuid(info.st_uid);
    const std::string name = owner != nullptr ? owner->pw_name : std::to_string(info.st_uid);
    return "it belongs to " + name + ": run as " + name + ", or have " + name + " make it " +
           (writing ? "writable" : "readable") + " for you";
  }
  return std::string("chmod u+") + access + " " + hostPath;
}

}  // namespace

std::uint16_t PeekIoResult() {
  return IoResult;
}
void SetIoResult(std::uint16_t code) {
  IoResult = code;
  if (code != 0) {
    Latest = Pending;
    Latest.code = Latest.reason.empty() ? 0 : code;
  }
  Pending = HostCause{};
}

void NoteHostError(int error) {
  // A name that is not there says all in DOS words already.
  if (error == ENOENT || error == ENOTDIR || error == 0) return;
  if (Pending.reason.empty()) Pending.error = error;
}

void NoteHostFile(const std::string& hostPath, bool writing) {
  if (Pending.error == 0 || !Pending.hostPath.empty()) return;
  Pending.hostPath = hostPath;
  std::string reason = std::strerror(Pending.error);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' && reason.size() > 1 &&
      reason[1] >= 'a' && reason[1] <= 'z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  Pending.reason = reason;
  if (Pending.error == EACCES || Pending.error == EPERM) {
    Pending.hint = PermissionHint(hostPath, writing);
  } else if (Pending.error == EROFS) {
    Pending.hint = "the host has that file system mounted read-only";
  }
}

void NoteHostCause(const std::string& hostPath, int error, bool writing) {
  Pending = HostCause{};
  NoteHostError(error);
  NoteHostFile(hostPath, writing);
}

HostCause TakeHostCause() {
  HostCause cause = Latest;
  Latest = HostCause{};
  return cause;
}

std::uint16_t FetchIoResult() {
  const std::uint16_t code = IoResult;
  IoResult = 0;
  return code;
}

int DeviceErrorCode(int error) {
  switch (error) {
    case EROFS:
      return WriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return DriveNotReady;
    case EIO:
      return GeneralFailure;
    default:
      return -1;
  }
}

bool RetryAfterDeviceError(std::uint8_t drive, int device) {
  CriticalErrorEvent event;
  event.drive = drive;
  event.code = static_cast<std::uint8_t>(device);
  const CriticalErrorHandlerProc handler =
      CriticalErrorHandler != nullptr ? CriticalErrorHandler : StandardCriticalHandler;
  return handler(event) == CriticalAction::Retry;
}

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

}  // namespace quentaro::platform
