// The carry of a file written on an image drive into the image
// (image_carry.cpp).
#pragma once

#include <cstdint>

#include "platform/host/files/drives.h"

namespace quentaro::platform {

// Before file is written on an image drive: whether the image lets it be
// (a directory, the volume label, a read-only file, a write-protected image
// do not), and the copy as the image holds it moved aside. Returns 0 or the
// result code.
std::uint16_t ImageReadyForWriting(const DriveFile& file);

// Carries the complete host copy of file into the image; a file that did not
// go in leaves no copy behind. Returns 0 or the result code.
std::uint16_t ImageCarryOver(const DriveFile& file);

}  // namespace quentaro::platform
