// The consistency check of an image's FAT file system before a write. It
// reads the boot sector, every copy of the FAT and every directory, and
// follows the chain of each entry once; nothing here writes.
#include "platform/host/files/image/fat_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/little_endian.h"

namespace quentaro::platform {

namespace {

// Decides whether a FAT file system is sound enough to be written to. FatTrouble runs the stages
// in a fixed order: ReadFatLayout works out the geometry, ReadFats loads the table, and
// CheckEntries then takes directories off a stack, beginning with the root. For each entry it
// checks, FollowChain claims the clusters in the shared Check, which is how loops and overlaps
// show up. The first trouble ends the check and its text goes back to the caller, "" meaning that
// none was found. Clusters that are in no chain raise no trouble.
constexpr std::size_t EntryBytes = 32;
constexpr std::uint8_t AttrLongName = 0x0F;

bool ReadAt(int handle, std::uint64_t offset, std::vector<unsigned char>& bytes) {
  return ReadImageBytes(handle, offset, bytes.data(), bytes.size());
}

bool PowerOfTwo(unsigned value) {
  // Clearing the lowest set bit leaves 0 only when there was a single one. Refusing 0 also
  // protects the divisions in ReadFatLayout.
  return value != 0 && (value & (value - 1)) == 0;
}

// Entry n of a FAT of bits as read from its bytes.
std::uint32_t FatEntry(const std::vector<unsigned char>& fat, int bits, std::uint32_t n) {
  if (bits == 12) {
    // Two 12-bit entries share three bytes. Entry 3 starts at byte 4: with 0x34 and 0x12 there,
    // pair is 0x1234 and the odd entry takes the upper 12 bits, 0x123.
    const std::size_t at = n + n / 2;
    const unsigned pair = fat[at] | (fat[at + 1] << 8);
    return (n & 1) != 0 ? pair >> 4 : pair & 0xFFF;
  }
  if (bits == 16) return Le16(fat.data() + 2 * static_cast<std::size_t>(n));
  // The top four bits of a 32-bit entry are reserved and must not take part in the comparisons.
  return Le32(fat.data() + 4 * static_cast<std::size_t>(n)) & 0x0FFFFFFF;
}

std::string CannotRead() {
  return std::string("it cannot be read (") + std::strerror(errno) + ")";
}

// The check's state: the FAT as read, and which chain holds each cluster.
struct Check {
  int handle = -1;
  FatLayout layout;
  // Indexed by cluster number, hence two places longer than the cluster count; places 0 and 1
  // stand for no cluster and stay 0.
  std::vector<std::uint32_t> next;   // the FAT's entry of each cluster
  std::vector<std::uint32_t> owner;  // the chain (1..) that holds each cluster, 0 none
  std::vector<std::string> names;    // of the chains, by number - 1
  // Entries above this mark end a chain, so a single comparison finds the end.
  std::uint32_t bad = 0;             // the bad-cluster mark
  std::string trouble;
};

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// Reads the copies of the FAT into check.next; trouble when two that are
// both in use disagree about a cluster.
bool ReadFats(Check& check) {
  const FatLayout& layout = check.layout;
  const std::uint64_t entries = static_cast<std::uint64_t>(layout.clusters) + 2;
  // The 2 spare bytes cover the rounding down and the second byte that a 12-bit entry reads. With
  // 5 entries, 60 bits give 7 bytes, but entry 4 reads bytes 6 and 7.
  std::vector<unsigned char> bytes(entries * static_cast<std::uint64_t>(layout.fatBits) / 8 + 2);
  check.next.assign(entries, 0);
  bool first = true;
  for (std::uint32_t copy = 0; copy < layout.fats; ++copy) {
    // When one FAT alone is in use, the others may be out of date and are not compared.
    if (layout.onlyFat >= 0 && copy != static_cast<std::uint32_t>(layout.onlyFat)) continue;
    if (!ReadAt(check.handle, layout.fatStart + copy * layout.fatBytes, bytes)) {
      check.trouble =
          "its FAT " + Number(copy + 1) + " cannot be read (" + std::strerror(errno) + ")";
      return false;
    }
    // Entries 0 and 1 describe the medium and the volume's state, not clusters, so differences
    // there do not count.
    for (std::uint32_t n = 2; n < entries; ++n) {
      const std::uint32_t entry = FatEntry(bytes, layout.fatBits, n);
      if (first) {
        check.next[n] = entry;
      } else if (check.next[n] != entry) {
        // The comparison is always with copy 0, called FAT 1 here: when onlyFat picks a single
        // copy, there is no second one to compare.
        check.trouble = "its FATs 1 and " + Number(copy + 1) + " differ at cluster " + Number(n);
        return false;
      }
    }
    first = false;
  }
  return true;
}

// Follows the chain that starts at start for the entry name (a file of
// size bytes, or a directory), taking its clusters as that entry's. The
// clusters of a directory are handed back in order.
bool FollowChain(Check& check, const std::string& name, std::uint32_t start, bool directory,
                 std::uint64_t size, std::vector<std::uint32_t>* chain) {
  const std::uint32_t clusterBytes = check.layout.clusterBytes;
  // Rounded up: 5000 bytes in clusters of 2048 need 3. A directory's length is known only from its
  // chain, so its size is not used.
  const std::uint64_t needed = directory ? 0 : (size + clusterBytes - 1) / clusterBytes;
  if (start == 0) {
    if (directory) {
      check.trouble = "the directory " + name + " has no cluster";
    } else if (size > 0) {
      check.trouble = name + " is " + Number(size) + " bytes long but has no cluster";
    }
    // Holds only for an empty file, which rightly has no chain. It relies on trouble being empty
    // on entry, as the first trouble ends the whole check.
    return check.trouble.empty();
  }
  check.names.push_back(name);
  const std::uint32_t self = static_cast<std::uint32_t>(check.names.size());
  // Clusters are numbered from 2, so 100 of them run from 2 to 101.
  const std::uint32_t last = check.layout.clusters + 1;
  std::uint64_t count = 0;
  for (std::uint32_t cluster = start;;) {
    // Has to come before owner and next are indexed, as start and the FAT's entries are raw values
    // from the image.
    if (cluster < 2 || cluster > last) {
      check.trouble = "the chain of " + name + " leads to cluster " + Number(cluster) +
                      ", which the file system does not have";
      return false;
    }
    const std::uint32_t holder = check.owner[cluster];
    if (holder == self) {
      check.trouble = "the chain of " + name + " runs in a loop at cluster " + Number(cluster);
      return false;
    }
    if (holder != 0) {
      check.trouble = "cluster " + Number(cluster) + " is in the chains of both " +
                      check.names[holder - 1] + " and " + name;
      return false;
    }
    const std::uint32_t entry = check.next[cluster];
    // An entry of 1 gets past this test and is refused by the range test on the next round.
    if (entry == 0 || entry == check.bad) {
      check.trouble = "the chain of " + name + " reaches cluster " + Number(cluster) +
                      ", which the FAT marks " + (entry == 0 ? "free" : "bad");
      return false;
    }
    // Each round claims a cluster that was free until then, so the loop ends even on a damaged
    // FAT.
    check.owner[cluster] = self;
    if (chain != nullptr) chain->push_back(cluster);
    // Stops at the first cluster too many: the 4th for a file that needs 3, or the 1st for an
    // empty file that has a start cluster.
    if (!directory && ++count > needed) {
      check.trouble = name + " is " + Number(size) + " bytes long, but its chain holds more than " +
                      Number(needed) + " clusters of " + Number(clusterBytes) + " bytes";
      return false;
    }
    if (entry > check.bad) break;  // an end mark
    cluster = entry;
  }
  if (count < needed) {
    check.trouble = name + " is " + Number(size) + " bytes long, but its chain ends after " +
                    Number(count) + " clusters of " + Number(clusterBytes) + " bytes";
    return false;
  }
  return true;
}

// The name of a directory entry as DOS shows it ("HIMEM.SYS").
std::string EntryName(const unsigned char* entry) {
  std::string base(reinterpret_cast<const char*>(entry), 8);
  std::string extension(reinterpret_cast<const char*>(entry + 8), 3);
  // A name that really begins with 0xE5 is stored with 0x05, because 0xE5 marks a deleted entry.
  if (static_cast<unsigned char>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  return extension.empty() ? base : base + "." + extension;
}

// A directory whose contents are read but whose entries are still to be checked. Keeping these in
// a list instead of recursing means that deep nesting costs no call stack.
struct PendingDirectory {
  std::string path;  // "\DOS", "" the root
  std::vector<unsigned char> bytes;
};

// Reads the clusters of a directory in order.
bool ReadClusters(Check& check, const std::vector<std::uint32_t>& clusters,
                  std::vector<unsigned char>& bytes) {
  const std::uint32_t clusterBytes = check.layout.clusterBytes;
  bytes.assign(clusters.size() * static_cast<std::size_t>(clusterBytes), 0);
  std::vector<unsigned char> one(clusterBytes);
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    // The data area begins with cluster 2: with 2048-byte clusters, cluster 5 lies 6144 bytes into
    // it. FollowChain has range-checked the numbers, so the subtraction cannot wrap.
    if (!ReadAt(check.handle,
                check.layout.dataStart + static_cast<std::uint64_t>(clusters[i] - 2) * clusterBytes,
                one)) {
      check.trouble = CannotRead();
      return false;
    }
    std::memcpy(bytes.data() + i * clusterBytes, one.data(), clusterBytes);
  }
  return true;
}

// Follows the chains of a directory's entries; its subdirectories are
// added to pending, read.
bool CheckEntries(Check& check, const PendingDirectory& directory,
                  std::vector<PendingDirectory>& pending) {
  for (std::size_t at = 0; at + EntryBytes <= directory.bytes.size(); at += EntryBytes) {
    const unsigned char* entry = directory.bytes.data() + at;
    if (entry[0] == 0x00) break;  // the end of the directory
    const std::uint8_t attributes = entry[11];
    // A deleted entry keeps its old start cluster, which another file may hold by now; following
    // it would report an overlap that is none. Long-name entries and volume labels have no chain.
    if (entry[0] == 0xE5 || (attributes & 0x3F) == AttrLongName ||
        (attributes & AttrVolumeLabel) != 0) {
      continue;
    }
    const std::string name = EntryName(entry);
    // These lead to the directory itself and its parent, whose clusters are claimed already and
    // would look shared.
    if (name == "." || name == "..") continue;
    std::uint32_t start = Le16(entry + 26);
    // Only FAT32 keeps the upper half of the start cluster at offset 20.
    if (check.layout.fatBits == 32) start |= static_cast<std::uint32_t>(Le16(entry + 20)) << 16;
    const std::string path = directory.path + "\\" + name;
    const bool isDirectory = (attributes & AttrDirectory) != 0;
    std::vector<std::uint32_t> clusters;
    if (!FollowChain(check, path, start, isDirectory, Le32(entry + 28),
                     isDirectory ? &clusters : nullptr)) {
      return false;
    }
    if (isDirectory) {
      PendingDirectory inner{path, {}};
      if (!ReadClusters(check, clusters, inner.bytes)) return false;
      pending.push_back(std::move(inner));
    }
  }
  return true;
}

}  // namespace

bool ReadFatLayout(int handle, const ImageLocation& where, FatLayout& layout) {
  std::vector<unsigned char> boot(512);
  if (!ReadAt(handle, where.offset, boot)) return false;
  const unsigned char* s = boot.data();
  const unsigned sectorBytes = Le16(s + 11);
  const unsigned sectorsPerCluster = s[13];
  const unsigned reserved = Le16(s + 14);
  const unsigned fats = s[16];
  const unsigned rootEntries = Le16(s + 17);
  // A 16-bit count of 0 means that the 32-bit field holds the value; the FAT's size below works
  // the same way.
  const std::uint32_t total = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
  const std::uint32_t fatSectors = Le16(s + 22) != 0 ? Le16(s + 22) : Le32(s + 36);
  if (sectorBytes < 512 || sectorBytes > 4096 || !PowerOfTwo(sectorBytes) ||
      !PowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fats > 4 || fatSectors == 0 ||
      total == 0) {
    return false;
  }
  const std::uint64_t rootSectors = (rootEntries * 32ull + sectorBytes - 1) / sectorBytes;
  const std::uint64_t metadata =
      reserved + static_cast<std::uint64_t>(fats) * fatSectors + rootSectors;
  // The subtraction below is unsigned and would wrap if the metadata filled the volume or more.
  if (metadata >= total) return false;
  const std::uint64_t clusters = (total - metadata) / sectorsPerCluster;
  // The cluster count alone decides the width. A floppy with 2880 sectors, 1 reserved, two FATs of
  // 9 and 14 for the root has 2847 clusters, so 12 bits.
  const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  layout = FatLayout{};
  layout.fatBits = bits;
  layout.clusterBytes = sectorBytes * sectorsPerCluster;
  layout.fats = fats;
  layout.fatStart = where.offset + static_cast<std::uint64_t>(reserved) * sectorBytes;
  layout.fatBytes = static_cast<std::uint64_t>(fatSectors) * sectorBytes;
  layout.rootStart = layout.fatStart + fats * layout.fatBytes;
  layout.rootBytes = bits == 32 ? 0 : rootSectors * sectorBytes;
  layout.dataStart = layout.rootStart + rootSectors * sectorBytes;
  layout.clusters = static_cast<std::uint32_t>(clusters);
  layout.fileSystemEnd = where.offset + static_cast<std::uint64_t>(total) * sectorBytes;
  // The FAT must have room for an entry of each cluster plus the first two, since ReadFats reads
  // that many. A where.fatBits of 0 accepts whichever width was worked out.
  if (clusters == 0 || layout.fatBytes * 8 < (clusters + 2) * static_cast<std::uint64_t>(bits) ||
      (where.fatBits != 0 && where.fatBits != bits)) {
    return false;
  }
  if (bits == 32) {
    // Taken unchecked: FollowChain tests its range when FatTrouble follows the root's chain.
    layout.rootCluster = Le32(s + 44);
    // Bit 7 of the extended flags: only the FAT in bits 0 to 3 is in use.
    const unsigned flags = Le16(s + 40);
    if ((flags & 0x80) != 0) {
      layout.onlyFat = static_cast<int>(flags & 0x0F);
      if (layout.onlyFat >= static_cast<int>(fats)) return false;
    }
  }
  return true;
}

std::string FatTrouble(int handle, const ImageLocation& where) {
  Check check;
  check.handle = handle;
  // Cleared so that a failed read can be told from a boot sector that was read but refused, as
  // ReadFatLayout answers false for both.
  errno = 0;
  if (!ReadFatLayout(handle, where, check.layout)) {
    return errno != 0 ? CannotRead() : "its boot sector describes no usable FAT file system";
  }
  const int bits = check.layout.fatBits;
  check.bad = bits == 12 ? 0xFF7 : bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
  if (!ReadFats(check)) return check.trouble;
  check.owner.assign(check.next.size(), 0);

  std::vector<PendingDirectory> pending(1);
  if (bits == 32) {
    std::vector<std::uint32_t> clusters;
    // A FAT32 root is an ordinary chain and claims its clusters, so a file that runs into them is
    // caught. On FAT12 and FAT16 the root is a fixed area before the clusters and claims none.
    if (!FollowChain(check, "the root directory", check.layout.rootCluster, true, 0, &clusters) ||
        !ReadClusters(check, clusters, pending[0].bytes)) {
      return check.trouble;
    }
  } else {
    pending[0].bytes.resize(check.layout.rootBytes);
    if (!ReadAt(handle, check.layout.rootStart, pending[0].bytes)) return CannotRead();
  }
  while (!pending.empty()) {
    // Moved out before the pop because CheckEntries adds to pending, and a reference into the
    // vector would not survive its growth.
    const PendingDirectory directory = std::move(pending.back());
    pending.pop_back();
    if (!CheckEntries(check, directory, pending)) return check.trouble;
  }
  return "";
}

std::string FatTroubleOfImage(const ImageLocation& where) {
  const int handle = open(where.imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return CannotRead();
  const std::string trouble = FatTrouble(handle, where);
  close(handle);
  return trouble;
}

std::string DamagedImageLine(std::uint8_t drive, const ImageLocation& where,
                             const std::string& trouble) {
  const std::string image = where.imagePath;
  std::string line = std::string("Drive ") + static_cast<char>('A' + drive) + ": is ";
  if (where.partition != 0) line += "partition " + std::to_string(where.partition) + " of ";
  line += "the image " + image + ", whose file system is damaged: " + trouble +
          ". Nothing is written into it until it is mended: ";
  // Without a partition number fsck.fat can be given the image file itself.
  if (where.partition == 0) {
    line += "fsck.fat -r " + image;
  } else {
    // fsck.fat reads a whole file or device: the partition is reached
    // through a loop device that starts at its offset.
    line += "fsck.fat -r on the device that losetup --find --show --offset " +
            std::to_string(where.offset) + " " + image + " (as root) names";
  }
  return line + " (fsck.fat -n only looks).";
}

}  // namespace quentaro::platform
