// Whether the FAT file system of an image is sound where a write can meet
// trouble, read straight from the image file (read-only: every write into
// an image still goes through mtools). mtools trusts the FAT it finds: a
// cluster of a file that the FAT marks free is handed to the next new file,
// and a file whose chain runs into another's is freed with it when it is
// replaced. So before a run writes into an image, the FATs must agree and
// every chain of every file and directory must be whole: inside the file
// system, ending in an end mark, through no free or bad cluster, in no
// loop, sharing no cluster with another chain, and as long as the file's
// size asks for. Clusters that are in use but in no chain (lost ones) are
// no trouble for a write and are let be.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

// Where the regions of a FAT file system lie in its image file, as its boot
// sector gives them (byte offsets from the start of the file).
struct FatLayout {
  int fatBits = 0;
  std::uint32_t clusterBytes = 0;
  std::uint32_t fats = 0;       // copies of the FAT
  int onlyFat = -1;             // a FAT32 that mirrors no FAT: the one in use (from 0)
  std::uint64_t fatStart = 0;   // of the first copy
  std::uint64_t fatBytes = 0;   // of each copy
  std::uint64_t rootStart = 0;  // FAT12 and FAT16: the root directory's region
  std::uint64_t rootBytes = 0;
  std::uint64_t dataStart = 0;      // cluster 2
  std::uint32_t clusters = 0;       // data clusters, numbered from 2
  std::uint32_t rootCluster = 0;    // FAT32: the root directory's first cluster
  std::uint64_t fileSystemEnd = 0;  // one past its last byte
};

// Reads the layout of the file system at where.offset of the open image
// file; false when its boot sector holds no usable one.
bool ReadFatLayout(int handle, const ImageLocation& where, FatLayout& layout);

// The first trouble a write could meet in the file system, in words that
// name the cluster and the file ("the chain of \DOS\HIMEM.SYS reaches
// cluster 57, which the FAT marks free"), or "" when there is none.
std::string FatTrouble(int handle, const ImageLocation& where);

// The same for the image file where names; a file that cannot be read is
// trouble too.
std::string FatTroubleOfImage(const ImageLocation& where);

// The line that tells why nothing is written into a damaged image: the
// drive, the image (and partition), the trouble, and the fsck.fat command
// that mends it.
std::string DamagedImageLine(std::uint8_t drive, const ImageLocation& where,
                             const std::string& trouble);

}  // namespace quentaro::platform
