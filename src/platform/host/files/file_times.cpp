// File dates and times: the DOS packed local time, read from and set on the
// host file's modification time.
#include <sys/stat.h>

#include <ctime>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

// Converts through the C library's local time, so a file's packed value depends on the time zone
// in force. A closed file gives FileNotOpen before any host call. Interrupted calls and retried
// device errors repeat inside WithDeviceRetry. Each outcome goes into the pending result code as
// well as the bool, with 0 for success.
bool GetFileTime(const BinaryFile& file, std::uint32_t& packed) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return false;
  }
  struct stat info;
  std::uint16_t code = 0;
  if (WithDeviceRetry(
          DriveOfDosName(file.name), [&] { return static_cast<long>(fstat(file.handle, &info)); },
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
  // For a device, setting the time succeeds without touching the host.
  if (file.isDevice) {
    SetIoResult(0);
    return true;
  }
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  tm local = {};
  // A year field of 20 means 2000, so tm_year becomes 100.
  local.tm_year = static_cast<int>(1980 + (date >> 9)) - 1900;
  local.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  local.tm_mday = static_cast<int>(date & 0x1F);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 0x3F);
  // The field counts two-second steps: 29 gives 58, so odd seconds cannot be expressed.
  local.tm_sec = static_cast<int>(time & 0x1F) * 2;
  // With -1, mktime works out whether daylight saving time applies.
  local.tm_isdst = -1;
  const timespec stamp = {mktime(&local), 0};
  // UTIME_OMIT leaves the access time as it is.
  const timespec times[2] = {{0, UTIME_OMIT}, stamp};
  std::uint16_t code = 0;
  if (WithDeviceRetry(
          DriveOfDosName(file.name),
          [&] { return static_cast<long>(futimens(file.handle, times)); },
          [](int) { return AccessDenied; }, code) < 0) {
    SetIoResult(code);
    return false;
  }
  // Writes after this would move the stamp on; the close sets it again.
  RememberReplacementTime(file, stamp);
  SetIoResult(0);
  return true;
}

}  // namespace quentaro::platform
