// What the host file layer needs from the drive map beyond files.h.
#pragma once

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

// Upper-case form of the ASCII letters; other bytes stay as they are.
std::string AsciiUpper(std::string_view text);

}  // namespace quentaro::platform
