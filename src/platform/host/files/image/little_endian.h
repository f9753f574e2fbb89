// The numbers of a FAT volume's boot sector, FATs and directory entries, and
// of a partition table, are stored least significant byte first.
#pragma once

#include <cstdint>

namespace quentaro::platform {

inline unsigned Le16(const unsigned char* p) {
  return p[0] | (p[1] << 8);
}

inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Le16(p)) | (static_cast<std::uint32_t>(Le16(p + 2)) << 16);
}

}  // namespace quentaro::platform
