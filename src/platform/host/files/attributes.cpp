// File attributes on the host: directories, hidden names, and read-only
// files by their permission bits.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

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

}  // namespace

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

bool GetFileAttributes(std::string_view dosName, std::uint8_t& attributes) {
  struct stat info;
  const DriveFile file = LocateFile(dosName, info);
  if (file.local.empty()) {
    SetIoResult(PathNotFound);
    return false;
  }
  std::uint16_t code = 0;
  const bool found = BackendOf(file.drive).Attributes(file, info, attributes, code);
  SetIoResult(code);
  return found;
}

bool FindEntry(std::string_view dosName, std::uint8_t allowedAttributes) {
  const std::uint16_t pending = PeekIoResult();
  std::uint8_t attributes = 0;
  const bool exists = GetFileAttributes(dosName, attributes);
  SetIoResult(pending);
  if (!exists) return false;
  const std::uint8_t special = attributes & ~(AttrReadOnly | AttrArchive);
  return (special & ~allowedAttributes) == 0;
}

}  // namespace quentaro::platform
