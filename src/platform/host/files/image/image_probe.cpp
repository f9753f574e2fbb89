// Where the FAT file system of an image file lies, read from the file's
// first sectors and its last 512 bytes; nothing here writes.
//
// Sector 0 is one of three things. A container of a virtual machine (qcow2,
// a dynamic VHD, VMDK, VDI, VHDX and the like) is refused with the command
// that turns it into a raw image. A FAT boot sector makes the whole file the
// drive (a floppy, a superfloppy). Otherwise a partition table (MBR) leads
// to the partition: the one the mapping names, else the first of a FAT type,
// the primary ones before the logical ones of an extended partition. A
// fixed-size VHD is a raw image followed by a 512-byte footer that is not
// part of the disk.
//
// A boot sector is told from a partition table by its BIOS parameter block:
// every field must be one that a FAT driver accepts, and the regions it
// describes must fit in the sectors it counts. The FAT type follows from the
// number of clusters alone, as DOS decides it; a block whose FAT32 fields
// disagree with that number is refused, since DOS and mtools would then
// read the same disk as two different file systems.
#include "platform/host/files/image/image_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "platform/host/files/image/little_endian.h"

namespace quentaro::platform {

namespace {

constexpr std::size_t SectorBytes = 512;  // the sector of a partition table
using Sector = std::array<unsigned char, SectorBytes>;

std::uint32_t Be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

bool StartsWith(const Sector& sector, std::string_view text, std::size_t at = 0) {
  return std::memcmp(sector.data() + at, text.data(), text.size()) == 0;
}

bool PowerOfTwo(unsigned value) {
  return value != 0 && (value & (value - 1)) == 0;
}

std::string HexByte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

bool ReadSector(int handle, std::uint64_t offset, Sector& sector) {
  return ReadImageBytes(handle, offset, sector.data(), sector.size());
}

// The containers of virtual machines recognised by their first sector.
struct Container {
  std::string_view magic;
  std::size_t at;
  std::string_view name;
};

constexpr std::array<Container, 11> Containers = {{
    {"QFI\xfb", 0, "qcow2 (or qcow) image"},
    {"conectix", 0, "dynamic or differencing VHD"},
    {"KDMV", 0, "VMDK (sparse) image"},
    {"COWD", 0, "VMDK (ESX sparse) image"},
    {"# Disk DescriptorFile", 0, "VMDK descriptor"},
    {"\x7f\x10\xda\xbe", 0x40, "VDI (VirtualBox) image"},
    {"vhdxfile", 0, "VHDX image"},
    {"QED\0", 0, "QED image"},
    {"WithoutFreeSpace", 0, "Parallels image"},
    {"WithouFreSpacExt", 0, "Parallels image"},
    {"Bochs Virtual HD Image", 32, "Bochs growing or sparse image"},
}};

// The name of the container that sector 0 begins, or "" for none.
std::string_view ContainerOf(const Sector& first) {
  for (const Container& container : Containers) {
    if (StartsWith(first, container.magic, container.at)) return container.name;
  }
  // A VDI's text line, for a file whose signature was damaged.
  if (StartsWith(first, "<<< ") &&
      std::string_view(reinterpret_cast<const char*>(first.data()), 0x40).find(">>>") !=
          std::string_view::npos) {
    return "VDI (VirtualBox) image";
  }
  return "";
}

// The file name a converted copy could take: the image's own name with
// "-raw.img" in place of its extension.
std::string ConvertedName(const std::string& image) {
  const std::size_t slash = image.rfind('/');
  const std::size_t dot = image.rfind('.');
  const std::size_t stemEnd =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) ? dot
                                                                                  : image.size();
  return image.substr(0, stemEnd) + "-raw.img";
}

std::string ConvertAdvice(const std::string& image, std::string_view format) {
  return image + " is a " + std::string(format) +
         ", not a raw disk image: convert it first with qemu-img convert -O raw " + image + " " +
         ConvertedName(image);
}

// The jump over the parameter block that a boot sector starts with.
bool StartsWithJump(const Sector& s) {
  return s[0] == 0xE9 || (s[0] == 0xEB && s[2] == 0x90);
}

// A BIOS parameter block that a FAT driver accepts, and the FAT type its
// cluster count gives. fatBits 0 when the sector holds none; problem names
// what disagrees when the fields are all there but do not fit together.
struct BootSector {
  int fatBits = 0;
  std::uint64_t bytes = 0;  // of the whole file system
  std::string problem;
};

BootSector ReadBootSector(const Sector& s) {
  BootSector boot;
  const unsigned bytesPerSector = Le16(s.data() + 11);
  const unsigned sectorsPerCluster = s[13];
  const unsigned reserved = Le16(s.data() + 14);
  const unsigned fats = s[16];
  const unsigned rootEntries = Le16(s.data() + 17);
  const unsigned media = s[21];
  const unsigned fatSize16 = Le16(s.data() + 22);
  const std::uint32_t fatSize32 = Le32(s.data() + 36);
  const std::uint32_t total = Le16(s.data() + 19) != 0 ? Le16(s.data() + 19) : Le32(s.data() + 32);
  const std::uint32_t fatSize = fatSize16 != 0 ? fatSize16 : fatSize32;
  const bool jump = StartsWithJump(s);
  const bool signature = s[510] == 0x55 && s[511] == 0xAA;
  if (!(jump || signature)) return boot;
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector)) return boot;
  if (!PowerOfTwo(sectorsPerCluster) || reserved == 0 || fats == 0 || fats > 4) return boot;
  if (!(media == 0xF0 || media >= 0xF8) || total == 0 || fatSize == 0) return boot;

  const std::uint64_t rootSectors = (rootEntries * 32ull + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t metadata =
      reserved + static_cast<std::uint64_t>(fats) * fatSize + rootSectors;
  if (metadata >= total) return boot;
  const std::uint64_t clusters = (total - metadata) / sectorsPerCluster;
  if (clusters == 0) return boot;
  boot.fatBits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  boot.bytes = static_cast<std::uint64_t>(total) * bytesPerSector;
  // Each FAT must hold an entry for every cluster and the two before them.
  const std::uint64_t fatBytes = static_cast<std::uint64_t>(fatSize) * bytesPerSector;
  if (fatBytes * 8 < (clusters + 2) * static_cast<std::uint64_t>(boot.fatBits)) {
    boot.problem = "its FATs are too small for its " + std::to_string(clusters) + " clusters";
  } else if ((boot.fatBits == 32) != (fatSize16 == 0 && rootEntries == 0)) {
    boot.problem = "its boot sector has the fields of " +
                   std::string(boot.fatBits == 32 ? "FAT12 or FAT16" : "FAT32") + " but " +
                   std::to_string(clusters) + " clusters, which make it FAT" +
                   std::to_string(boot.fatBits);
  }
  return boot;
}

struct Partition {
  int number = 0;
  unsigned type = 0;
  std::uint64_t start = 0;  // in sectors of 512 bytes
  std::uint64_t sectors = 0;
};

bool IsFatType(unsigned type) {
  switch (type) {
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
    case 0x11:
    case 0x14:
    case 0x16:
    case 0x1B:
    case 0x1C:
    case 0x1E:
      return true;
    default:
      return false;
  }
}

bool IsExtendedType(unsigned type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

Partition EntryOf(const Sector& table, int index, std::uint64_t base) {
  const unsigned char* entry = table.data() + 446 + 16 * index;
  Partition partition;
  partition.type = entry[4];
  partition.start = base + Le32(entry + 8);
  partition.sectors = Le32(entry + 12);
  return partition;
}

// Whether sector 0 holds a partition table: the signature, and four entries
// each empty or with a boot flag of 0 or 0x80 and sectors of its own.
bool IsPartitionTable(const Sector& s) {
  if (s[510] != 0x55 || s[511] != 0xAA) return false;
  int used = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char* entry = s.data() + 446 + 16 * i;
    const Partition partition = EntryOf(s, i, 0);
    if (entry[0] != 0x00 && entry[0] != 0x80) return false;
    if (partition.type == 0) continue;
    if (partition.start == 0 || partition.sectors == 0) return false;
    ++used;
  }
  return used > 0;
}

// The partitions of the table: the primary ones numbered 1 to 4 (the empty
// ones left out), then the logical ones of the first extended partition
// from 5 on, following the chain of its tables as long as every link leads
// forward to a sector not seen before.
std::vector<Partition> PartitionsOf(int handle, const Sector& mbr) {
  std::vector<Partition> partitions;
  std::uint64_t extended = 0;
  for (int i = 0; i < 4; ++i) {
    Partition partition = EntryOf(mbr, i, 0);
    partition.number = i + 1;
    if (partition.type == 0) continue;
    if (IsExtendedType(partition.type) && extended == 0) extended = partition.start;
    partitions.push_back(partition);
  }
  std::set<std::uint64_t> seen;
  std::uint64_t table = extended;
  int number = 5;
  Sector sector;
  while (table != 0 && number < 5 + 64 && seen.insert(table).second &&
         ReadSector(handle, table * SectorBytes, sector) && sector[510] == 0x55 &&
         sector[511] == 0xAA) {
    Partition logical = EntryOf(sector, 0, table);
    if (logical.type != 0 && logical.sectors != 0) {
      logical.number = number++;
      partitions.push_back(logical);
    }
    const Partition next = EntryOf(sector, 1, extended);
    table = IsExtendedType(next.type) && next.start > extended ? next.start : 0;
  }
  return partitions;
}

// Whether a name that is not there ends as the names of disk images do
// (".img", ".vhd", ...): such a mapping means an image, not a folder.
bool NamedAsAnImage(const std::string& name) {
  static const char* const Extensions[] = {".img",  ".ima",  ".image", ".raw", ".dsk", ".disk",
                                           ".hdd",  ".hd",   ".vfd",   ".flp", ".vhd", ".qcow2",
                                           ".qcow", ".vmdk", ".vdi",   ".vhdx"};
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string extension = name.substr(dot);
  for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const char* known : Extensions) {
    if (extension == known) return true;
  }
  return false;
}

// The partition number of "path:N", or 0 when value does not end so.
int PartitionSuffix(const std::string& value, std::string& path) {
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size() ||
      value.size() - colon > 4) {
    return 0;
  }
  int number = 0;
  for (std::size_t i = colon + 1; i < value.size(); ++i) {
    if (value[i] < '0' || value[i] > '9') return 0;
    number = number * 10 + (value[i] - '0');
  }
  path = value.substr(0, colon);
  return number == 0 ? -1 : number;
}

std::string CannotRead(const std::string& image) {
  return "cannot read the image " + image + ": " + std::strerror(errno);
}

// Fills where for the FAT file system at offset of a disk of diskBytes, or
// errorText; place names it in the messages ("the image X", "partition 2
// of the image X").
bool TakeFileSystem(int handle, const std::string& place, std::uint64_t offset,
                    std::uint64_t diskBytes, ImageLocation& where, std::string& errorText) {
  Sector sector;
  if (!ReadSector(handle, offset, sector)) {
    errorText = "cannot read " + place + ": " + std::strerror(errno);
    return false;
  }
  const BootSector boot = ReadBootSector(sector);
  if (boot.fatBits == 0) {
    errorText = place + " holds no FAT file system";
    return false;
  }
  if (!boot.problem.empty()) {
    errorText = place + " holds no sound FAT file system: " + boot.problem;
    return false;
  }
  if (offset + boot.bytes > diskBytes) {
    errorText = place + " is shorter than its FAT file system (" +
                std::to_string(diskBytes > offset ? diskBytes - offset : 0) + " bytes of " +
                std::to_string(boot.bytes) + ")";
    return false;
  }
  where.offset = offset;
  where.fatBits = boot.fatBits;
  return true;
}

// The probe of an image file open as handle, path its name and wanted the
// partition the mapping names (0 for none).
void ProbeOpenImage(int handle, const std::string& path, const struct stat& info, int wanted,
                    ImageLocation& where, std::string& errorText) {
  const std::uint64_t fileBytes = static_cast<std::uint64_t>(info.st_size);
  if (fileBytes < SectorBytes) {
    errorText = "the image " + path + " is too small to hold a disk (" + std::to_string(fileBytes) +
                " bytes)";
    return;
  }
  Sector first, last;
  if (!ReadSector(handle, 0, first) || !ReadSector(handle, fileBytes - SectorBytes, last)) {
    errorText = CannotRead(path);
    return;
  }
  const std::string_view container = ContainerOf(first);
  if (!container.empty()) {
    errorText = ConvertAdvice(path, container);
    return;
  }
  // The footer of a VHD: "conectix", the disk type (2 fixed, 3 dynamic, 4
  // differencing) at byte 60. Only a fixed one is raw sectors.
  std::uint64_t diskBytes = fileBytes;
  if (StartsWith(last, "conectix")) {
    const std::uint32_t type = Be32(last.data() + 60);
    if (type != 2) {
      errorText = ConvertAdvice(path, type == 3   ? "dynamic VHD"
                                      : type == 4 ? "differencing VHD"
                                                  : "VHD of disk type " + std::to_string(type));
      return;
    }
    diskBytes = fileBytes - SectorBytes;
  }

  const std::string image = "the image " + path;
  // A boot sector without a jump at its start that also holds a sound
  // partition table is a partition table whose code happens to look so.
  if (ReadBootSector(first).fatBits != 0 && (StartsWithJump(first) || !IsPartitionTable(first))) {
    if (wanted != 0) {
      errorText = image + " holds one FAT file system and no partition table: map it without :" +
                  std::to_string(wanted);
      return;
    }
    TakeFileSystem(handle, image, 0, diskBytes, where, errorText);
    return;
  }
  if (!IsPartitionTable(first)) {
    errorText = image + " holds neither a FAT file system nor an MBR partition table";
    return;
  }
  const std::vector<Partition> partitions = PartitionsOf(handle, first);
  for (const Partition& partition : partitions) {
    if (partition.type == 0xEE) {
      errorText = image + " has a GPT partition table: only MBR partitions can be used";
      return;
    }
  }
  const Partition* chosen = nullptr;
  for (const Partition& partition : partitions) {
    if (wanted != 0 ? partition.number == wanted : IsFatType(partition.type)) {
      chosen = &partition;
      break;
    }
  }
  if (chosen == nullptr) {
    errorText = wanted != 0 ? image + " has no partition " + std::to_string(wanted)
                            : image + " has no FAT partition (of type 01, 04, 06, 0B, 0C or 0E)";
    return;
  }
  const std::string place = "partition " + std::to_string(chosen->number) + " of " + image;
  if (IsExtendedType(chosen->type)) {
    errorText = place + " is an extended partition: name one of its logical ones (5 on)";
    return;
  }
  where.partition = chosen->number;
  const std::uint64_t start = chosen->start * SectorBytes;
  if (start >= diskBytes) {
    errorText = place + " starts past the end of the file";
    return;
  }
  if (!TakeFileSystem(handle, place, start, diskBytes, where, errorText) &&
      !IsFatType(chosen->type) && errorText == place + " holds no FAT file system") {
    errorText = place + " is not FAT (type " + HexByte(chosen->type) + ")";
  }
}

}  // namespace

bool ReadImageBytes(int handle, std::uint64_t offset, unsigned char* bytes, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(handle, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  std::memset(bytes + got, 0, count - got);
  return true;
}

bool ProbeImageDrive(const std::string& value, ImageLocation& where, std::string& errorText) {
  where = ImageLocation{};
  errorText.clear();
  struct stat info {};
  std::string path = value;
  int wanted = 0;
  if (stat(value.c_str(), &info) != 0) {
    const bool missing = errno == ENOENT;
    // "path:N" names partition N of the file path.
    std::string prefix;
    wanted = PartitionSuffix(value, prefix);
    if (wanted == 0) {
      if (!missing || !NamedAsAnImage(value)) return false;
      errorText = "there is no image " + value;
      return true;
    }
    path = prefix;
    if (stat(path.c_str(), &info) != 0) {
      errorText = errno == ENOENT ? "there is no image " + path : CannotRead(path);
      return true;
    }
    if (!S_ISREG(info.st_mode)) {
      errorText = path + " is not an image file, yet a partition of it is named";
      return true;
    }
  }
  if (!S_ISREG(info.st_mode)) return false;
  where.imagePath = path;

  // mtools takes what follows "@@" in an image's name for an offset, and
  // would open another file.
  if (path.find("@@") != std::string::npos) {
    errorText = "the image " + path +
                " cannot be reached through mtools, which reads \"@@\" in its name as an "
                "offset: rename it or map a link to it";
    return true;
  }
  if (wanted < 0) {
    errorText = "the image " + path + " has no partition 0: partitions count from 1";
    return true;
  }
  const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) {
    errorText = CannotRead(path);
    return true;
  }
  ProbeOpenImage(handle, path, info, wanted, where, errorText);
  close(handle);
  if (!errorText.empty()) {
    where.offset = 0;
    where.fatBits = 0;
  }
  return true;
}

// QEMU's image locking: while a machine has the file open it holds shared
// open-file-description locks on single bytes, 100 + n for each permission
// n it uses (reading, writing, ...) and 200 + n for each it denies others.
// An exclusive lock over those bytes that could not be had shows a holder;
// the test takes no lock itself.
bool ImageHeldByVirtualMachine(const std::string& imagePath) {
  const int handle = open(imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return false;
  bool held = false;
  for (const off_t base : {100, 200}) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = base;
    range.l_len = 64;
    if (fcntl(handle, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK) held = true;
  }
  close(handle);
  return held;
}

}  // namespace quentaro::platform
