// What a run makes sure of before it changes an image, file by file:
//
// - the file system is sound where a write can meet trouble (fat_check):
//   mtools trusts the FAT it finds, so a damaged one would have the new
//   file written over an old one's clusters;
// - the host can hold what the write takes. A sparse image file (made with
//   truncate, or copied so) has holes where its file system was never
//   written, and a write into a hole needs room on the host's own file
//   system: on a full host it fails halfway, with one FAT sector changed
//   and the next not. So the write is refused beforehand when the host has
//   less room than it can take of the image's holes.
//
// A refusal comes before mtools touches the image, and is told once in the
// run on standard error, at its end (the editor's screen may be on the
// terminal until then).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

// Before the complete host copy at hostPath goes into the image of drive
// as components (below its root). checked says the file system was found
// sound already; it is set once it is. A damaged file system is a disk in
// trouble (general failure) at the critical-error handler, whose Retry
// checks again (once it is mended); a host without room is a full disk.
// Returns 0 or the result code.
std::uint16_t ImageReadyForChange(std::uint8_t drive, const ImageLocation& where, bool& checked,
                                  const std::string& hostPath,
                                  const std::vector<std::string>& components);

// "" when the host holds the image's unallocated part, or at least the
// most that writing a file of fileBytes (dosPath, "C:\KELMAR.DAT") can
// allocate of it: its clusters, the FAT sectors of those and of the old
// file's, the directory's sectors, each in host blocks of its own.
// Otherwise the line that tells why nothing is written, naming the image,
// its unallocated part and the host's free room.
std::string HostRoomTrouble(std::uint8_t drive, const ImageLocation& where, std::uint64_t fileBytes,
                            const std::string& dosPath);

}  // namespace quentaro::platform
