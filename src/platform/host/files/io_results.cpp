// Result codes of the host file layer, and the one mapping of host errors
// onto them. Errors that mean the medium itself is in trouble (read-only file
// system, vanished device, I/O error) go to the critical-error handler first,
// which may have the host call repeated.
#include <errno.h>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

CriticalAction StandardCriticalHandler(const CriticalErrorEvent&) {
  return CriticalAction::Fail;
}

CriticalErrorHandlerProc CriticalErrorHandler = StandardCriticalHandler;

namespace {

std::uint16_t IoResult = 0;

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
