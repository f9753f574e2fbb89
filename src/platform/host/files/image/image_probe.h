// What a drive mapping that names a regular file holds: where in the file
// the FAT file system starts, and whether a virtual machine has the file in
// use. The image drive backend reaches the file system through mtools at
// that offset; this module only reads the file's first sectors and its
// footer, and never writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quentaro::platform {

struct ImageLocation {
  std::string imagePath;     // the host image file, as the mapping names it
  std::uint64_t offset = 0;  // byte offset of the FAT boot sector in the file
  int partition = 0;         // MBR partition used (1..), 0 for a whole-file FAT
  int fatBits = 0;           // 12, 16 or 32
};

// Parses the value of one drive mapping: "path" or "path:N". Returns false
// when the value names no regular file (a folder drive, or nothing there
// yet). Otherwise returns true and fills either where (a usable FAT file
// system) or errorText (a one-line message naming the image and what is
// wrong: no such partition, not FAT, a container format and how to convert
// it, unreadable).
bool ProbeImageDrive(const std::string& value, ImageLocation& where, std::string& errorText);

// Reads count bytes at offset of the open image file; what lies past its
// end reads as zero. False, with errno set, when the read itself fails.
bool ReadImageBytes(int handle, std::uint64_t offset, unsigned char* bytes, std::size_t count);

// Whether a running virtual machine holds the image (QEMU's lock on it).
bool ImageHeldByVirtualMachine(const std::string& imagePath);

}  // namespace quentaro::platform
