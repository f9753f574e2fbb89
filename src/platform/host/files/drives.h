// What the host file layer needs from the drive map beyond files.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quentaro::platform {

// The drive (0 = A:) a DOS name refers to: its own "X:" prefix, else the
// current drive.
std::uint8_t DriveOfDosName(std::string_view dosName);

// A file-size limit must give EFBIG (result 101), not end the process.
void IgnoreFileSizeSignal();

// Counts the drive mappings made (one for each InitDrives): what was worked
// out from a mapping holds until the number changes.
std::uint32_t DriveMappingGeneration();

// HostPathOf, also handing back what the lookup of the last component
// found: its lstat information, or st_mode 0 where it was not looked at
// (missing, or matched through a folder listing). A caller that needs the
// file's own information can use entry where it is not a symbolic link
// instead of asking again.
std::string HostPathOf(std::string_view dosName, struct stat& entry);

// Whether entry, from HostPathOf, already tells what stat would.
inline bool EntryIsTheFile(const struct stat& entry) {
  return entry.st_mode != 0 && !S_ISLNK(entry.st_mode);
}

// Upper-case form of the ASCII letters; other bytes stay as they are.
std::string AsciiUpper(std::string_view text);

}  // namespace quentaro::platform
