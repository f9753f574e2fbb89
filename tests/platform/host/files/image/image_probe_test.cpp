// The probe of image drives on image files built byte by byte: boot
// sectors, partition tables, VHD footers and the first sectors of the
// containers of virtual machines. The files are sparse: only the sectors
// the probe reads are written.
#include "platform/host/files/image/image_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low `count` bytes of the value with the lowest byte first, as boot sectors and
// partition tables store numbers: 2880 (0x0B40) in two bytes becomes 40 0B. Higher bytes are
// dropped without notice, and the buffer must already reach `at + count`, as nothing here makes it
// grow.
void PutLe(Bytes& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The mirror of PutLe for the fields of a VHD footer, which are stored with the highest byte
// first: type 2 in four bytes becomes 00 00 00 02.
void PutBe(Bytes& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    bytes[at + i] = static_cast<unsigned char>(value >> (8 * (count - 1 - i)));
  }
}

// Copies the characters with no closing zero, so the bytes after the text keep what the buffer
// held. The text must fit behind `at`.
void PutText(Bytes& bytes, std::size_t at, std::string_view text) {
  std::memcpy(bytes.data() + at, text.data(), text.size());
}

// The fields of a BIOS parameter block.
struct Bpb {
  // The defaults describe a sound floppy, so a case changes just the field it is about. One
  // reserved sector, two FATs of 9 and a root directory of 14 (224 entries of 32 bytes) take 33
  // sectors, which leaves 2880 - 33 = 2847 clusters.
  unsigned bytesPerSector = 512;
  unsigned sectorsPerCluster = 1;
  unsigned reserved = 1;
  unsigned fats = 2;
  unsigned rootEntries = 224;
  unsigned media = 0xF0;
  std::uint32_t total = 2880;
  // A sound block gives its FAT size in one of these two fields and leaves the other 0: the 16-bit
  // one for FAT12 and FAT16, the 32-bit one for FAT32. The cases with mismatched fields swap them
  // on purpose.
  unsigned fatSize16 = 9;
  std::uint32_t fatSize32 = 0;
  // The jump and the 55 AA signature can be left out separately, because the cases expect either
  // one alone to be enough for a whole-file FAT, but not neither.
  bool jump = true;
  bool signature = true;
};

// The floppy of 1.44 MB: 2847 clusters, FAT12.
Bpb Floppy() {
  return Bpb{};
}

// A block of exactly `clusters` clusters of one sector, with FATs of the
// size the FAT type of that count needs and the fields of that type.
Bpb WithClusters(std::uint32_t clusters) {
  Bpb bpb;
  bpb.media = 0xF8;
  // The FAT type follows from the cluster count alone: 4084 is the last FAT12 count and 65524 the
  // last FAT16 count. The cases probe both sides of each limit, so these numbers must stay exact.
  const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
  // Two entries more than there are clusters, since the first two entries of a FAT stand for no
  // cluster, rounded up to whole sectors. For 10000 clusters: 10002 * 16 / 8 = 20004 bytes, which
  // is 40 sectors. The `2ull` keeps the product in 64 bits.
  const std::uint64_t fatSize = ((clusters + 2ull) * bits / 8 + 511) / 512;
  if (bits == 32) {
    bpb.reserved = 32;
    // A FAT32 root directory lives in clusters, so it has no fixed entries and takes no sectors in
    // the total below.
    bpb.rootEntries = 0;
    bpb.fatSize16 = 0;
    bpb.fatSize32 = static_cast<std::uint32_t>(fatSize);
  } else {
    bpb.reserved = 1;
    bpb.rootEntries = 512;
    bpb.fatSize16 = static_cast<unsigned>(fatSize);
  }
  // Adds up the regions backwards from the cluster count, so that the probe, subtracting them
  // again, arrives at exactly `clusters`. For 10000: 1 + 2 * 40 + 32 + 10000 = 10113 sectors.
  bpb.total = static_cast<std::uint32_t>(bpb.reserved + 2 * fatSize + bpb.rootEntries * 32 / 512 +
                                         clusters);
  return bpb;
}

// Lays the block out in the first 512 bytes, whatever sector size it claims, and checks nothing,
// so that unsound blocks can be built as well.
Bytes BootSector(const Bpb& bpb) {
  Bytes s(512, 0);
  if (bpb.jump) {
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
  }
  PutText(s, 3, "MSDOS5.0");
  PutLe(s, 11, bpb.bytesPerSector, 2);
  s[13] = static_cast<unsigned char>(bpb.sectorsPerCluster);
  PutLe(s, 14, bpb.reserved, 2);
  s[16] = static_cast<unsigned char>(bpb.fats);
  PutLe(s, 17, bpb.rootEntries, 2);
  // A total that fits goes into the 16-bit field and a larger one into the 32-bit field, with the
  // other left 0. The 2880 sectors of the floppy take the first way, the 71126 of the FAT32 block
  // the second.
  if (bpb.total < 65536) {
    PutLe(s, 19, bpb.total, 2);
  } else {
    PutLe(s, 32, bpb.total, 4);
  }
  s[21] = static_cast<unsigned char>(bpb.media);
  PutLe(s, 22, bpb.fatSize16, 2);
  // Written for each FAT type, which does no harm to FAT12 and FAT16 here because their
  // `fatSize32` is 0.
  PutLe(s, 36, bpb.fatSize32, 4);
  if (bpb.signature) {
    s[510] = 0x55;
    s[511] = 0xAA;
  }
  return s;
}

std::uint64_t BytesOf(const Bpb& bpb) {
  // Widened before the multiplication, which would otherwise be done in 32 bits and could wrap for
  // large blocks.
  return static_cast<std::uint64_t>(bpb.total) * bpb.bytesPerSector;
}

// One partition as a case spells it out: `start` and `sectors` count sectors of 512 bytes. `boot`
// comes last so that most tables can leave it at 0, the value of a partition that is not active.
struct Entry {
  unsigned type = 0;
  std::uint32_t start = 0;
  std::uint32_t sectors = 0;
  unsigned boot = 0;
};

// A partition table (or the table of a logical partition) with up to four
// entries; the code before it is that of a boot loader with a jump.
Bytes PartitionTable(const std::vector<Entry>& entries) {
  Bytes s(512, 0);
  s[0] = 0xEB;
  s[1] = 0x63;
  s[2] = 0x90;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries of 16 bytes start at byte 446. Four of them end at 510, right before the signature;
    // a fifth would run over it and past the end of the sector.
    const std::size_t at = 446 + 16 * i;
    s[at] = static_cast<unsigned char>(entries[i].boot);
    s[at + 4] = static_cast<unsigned char>(entries[i].type);
    // Just the start and length in sectors are filled in. The cylinder, head and sector bytes stay
    // 0, so the cases hold only for a probe that doesn't depend on them.
    PutLe(s, at + 8, entries[i].start, 4);
    PutLe(s, at + 12, entries[i].sectors, 4);
  }
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// A VHD footer of a disk type (2 fixed, 3 dynamic, 4 differencing).
Bytes VhdFooter(std::uint32_t type, std::uint64_t diskBytes) {
  // The checksum and the other fields stay 0, so the cases need a probe that knows a footer by its
  // text and type and doesn't insist on the rest.
  Bytes s(512, 0);
  PutText(s, 0, "conectix");
  PutBe(s, 48, diskBytes, 8);
  PutBe(s, 60, type, 4);
  return s;
}

// A sector that is zero but for a text at `at`: the start of a container file as far as the cases
// need it.
Bytes Magic(std::size_t at, std::string_view text) {
  Bytes s(512, 0);
  PutText(s, at, text);
  return s;
}

// An image file: its size and the bytes written at offsets.
struct Image {
  std::uint64_t size = 0;
  // Written in the order they were added, so a later piece at the same offset replaces an earlier
  // one. Cases uses this to give a finished image another partition table.
  std::vector<std::pair<std::uint64_t, Bytes>> pieces;

  Image& At(std::uint64_t offset, Bytes bytes) {
    pieces.emplace_back(offset, std::move(bytes));
    // Returning the image itself lets calls be chained on a temporary. The result must be copied
    // into an Image, as is done throughout; a reference to it would dangle once the statement
    // ends.
    return *this;
  }
};

constexpr std::uint64_t Mib = 1024 * 1024;

// A whole-file FAT of the block, as large as its file system.
Image Whole(const Bpb& bpb) {
  return Image{BytesOf(bpb), {}}.At(0, BootSector(bpb));
}

class ImageProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing_support::MakeTempFolder(); }
  void TearDown() override { testing_support::RemoveHostFolder(folder_); }

  // Creates the file in the test's folder and returns its path. It uses EXPECT and not ASSERT
  // because a fatal check can't be used in a function that returns a value.
  std::string Write(const Image& image, const std::string& name = "disk.img") {
    const std::string path = folder_ + "/" + name;
    // Cases written one after the other share the default name, so the old content has to be cut
    // off first, or sectors of the previous case would show through.
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(handle, 0) << path;
    // Sets the size without writing data: what no piece covers reads as zeros. A piece reaching
    // past this size would make the file longer, so cases about short files keep their pieces
    // inside it.
    EXPECT_EQ(ftruncate(handle, static_cast<off_t>(image.size)), 0);
    for (const auto& [offset, bytes] : image.pieces) {
      EXPECT_EQ(pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                static_cast<ssize_t>(bytes.size()));
    }
    close(handle);
    return path;
  }

  std::string folder_;
};

// Where the file system is expected: its byte offset, the partition's number (0 when it fills the
// whole file) and the FAT type as 12, 16 or 32.
struct Found {
  std::uint64_t offset;
  int partition;
  int fatBits;
};

struct Case {
  const char* name;
  Image image;
  const char* suffix;                   // after the path: ":2"
  // Rows that expect an error leave this as `{}`; the test doesn't look at it then.
  Found found;                          // when words is empty
  std::vector<std::string> words = {};  // the message holds each
};

// Partition 1 at 1 MiB of a FAT16 file system, partition 2 after it.
constexpr std::uint32_t P1 = 2048;
constexpr std::uint64_t P1Bytes = P1 * 512ull;

// 10113 sectors, 32 of them the root directory.
const Bpb Fat16 = WithClusters(10000);
// 71126 sectors: 32 reserved, two FATs of 547 and 70000 clusters.
const Bpb Fat32 = WithClusters(70000);

// Works on a copy, so the shared Fat16 and Fat32 blocks stay sound for the other cases.
Bpb Changed(Bpb bpb, const std::function<void(Bpb&)>& change) {
  change(bpb);
  return bpb;
}

// Replaces bytes in a copy without making it longer: the piece has to fit between `at` and the
// end.
Bytes Overlaid(Bytes bytes, std::size_t at, const Bytes& piece) {
  std::copy(piece.begin(), piece.end(), bytes.begin() + at);
  return bytes;
}

std::vector<Case> Cases() {
  const std::uint32_t fat16Sectors = Fat16.total;
  // 2048 + 10113 = sector 12161, right behind partition 1.
  const std::uint32_t p2 = P1 + fat16Sectors;
  const std::uint64_t twoPartitions = (p2 + Fat32.total) * 512ull;
  // A sound table with two FAT partitions of different types, so that the offset, the number and
  // the FAT width each tell which partition was taken.
  const Image mbrTwo =
      Image{twoPartitions, {}}
          .At(0, PartitionTable({{0x06, P1, fat16Sectors, 0x80}, {0x0C, p2, Fat32.total}}))
          .At(P1Bytes, BootSector(Fat16))
          .At(p2 * 512ull, BootSector(Fat32));
  // Partition 1 extended, holding logical partitions 5 (FAT16) and 6 (FAT12).
  const std::uint32_t ebr2 = 63 + fat16Sectors;
  // `ebr2` is 63 + 10113 = 10176 sectors from the start of the extended partition. The second
  // table lies there, and its file system 63 sectors further on, at sector 2048 + 10239 of the
  // image.
  const Image extended =
      Image{P1Bytes + (ebr2 + 63 + 2880) * 512ull, {}}
          .At(0, PartitionTable({{0x0F, P1, ebr2 + 63 + 2880}}))
          .At(P1Bytes, PartitionTable({{0x06, 63, fat16Sectors}, {0x05, ebr2, 63 + 2880}}))
          .At(P1Bytes + 63 * 512, BootSector(Fat16))
          .At(P1Bytes + ebr2 * 512ull, PartitionTable({{0x01, 63, 2880}}))
          .At(P1Bytes + (ebr2 + 63) * 512ull, BootSector(Floppy()));
  // Logical partitions 5 (FAT16), 6 and 7 (FAT12): each link of the chain
  // counts from the start of the extended partition, each logical entry
  // from its own table.
  const std::uint32_t ebr3 = ebr2 + 63 + 2880;
  // A third table is needed to tell the two ways of counting apart: the first table lies at the
  // start of the extended partition, where both agree. `ebr3` is 13119, so partition 7 starts at
  // sector 2048 + 13119 + 63 = 15230; counted from the second table, the link would lead 10176
  // sectors too far.
  const Image threeLogical =
      Image{P1Bytes + (ebr3 + 63 + 2880) * 512ull, {}}
          .At(0, PartitionTable({{0x0F, P1, ebr3 + 63 + 2880}}))
          .At(P1Bytes, PartitionTable({{0x06, 63, fat16Sectors}, {0x05, ebr2, 63 + 2880}}))
          .At(P1Bytes + 63 * 512, BootSector(Fat16))
          .At(P1Bytes + ebr2 * 512ull, PartitionTable({{0x01, 63, 2880}, {0x05, ebr3, 63 + 2880}}))
          .At(P1Bytes + (ebr2 + 63) * 512ull, BootSector(Floppy()))
          .At(P1Bytes + ebr3 * 512ull, PartitionTable({{0x01, 63, 2880}}))
          .At(P1Bytes + (ebr3 + 63) * 512ull, BootSector(Floppy()));
  // The table of the logical partition links to itself.
  const Image loop = Image{P1Bytes + (63 + fat16Sectors) * 512ull, {}}
                         .At(0, PartitionTable({{0x05, P1, 63 + fat16Sectors}}))
                         .At(P1Bytes, PartitionTable({{0x83, 63, 100}, {0x05, 0, 100}}));
  // The first logical table holds no partition, only the link to the next.
  const Image emptyLogical =
      Image{extended}.At(P1Bytes, PartitionTable({{0, 0, 0}, {0x05, ebr2, 63 + 2880}}));
  // Only the first extended partition counts; the second has no tables.
  const Image twoExtended =
      Image{extended}.At(0, PartitionTable({{0x0F, P1, ebr2 + 63 + 2880}, {0x05, 1, 100}}));
  // No boot sector is written at the partition, so the type in the table is all there is to go by.
  // One case adds a FAT16 boot sector and names the partition, which is then expected to be
  // accepted in spite of its type.
  const Image oneLinux =
      Image{P1Bytes + BytesOf(Fat16), {}}.At(0, PartitionTable({{0x83, P1, fat16Sectors}}));
  // Boot code that happens to read as an active FAT16 entry starting at sector 1. With a jump and
  // a sound block before it, the sector must still be taken as a whole floppy.
  Bytes fatWithTable = Overlaid(BootSector(Floppy()), 446, Bytes{0x80, 0, 0, 0, 0x06, 0, 0, 0, 1});
  // Gives the false entry a length of 100 sectors, so that it isn't turned down just for being
  // empty.
  fatWithTable[446 + 12] = 100;
  // A sane block with no jump before it, and a sound table after it.
  const Bytes table = PartitionTable({{0x06, P1, fat16Sectors}});
  // The opposite of the case above: without the jump, a sound table outweighs a sound block, and
  // partition 1 is expected. With the jump gone but no table, the block still counts as a whole
  // floppy.
  Bytes tableWithoutJump = BootSector(Changed(Floppy(), [](Bpb& b) { b.jump = false; }));
  // Copies the four entries and the signature, and leaves the parameter block in front of them as
  // it was.
  std::copy(table.begin() + 446, table.end(), tableWithoutJump.begin() + 446);
  const std::uint64_t floppyBytes = BytesOf(Floppy());
  const std::string convert = "qemu-img convert -O raw";
  // Fields that can't be right make the sector count as no FAT at all, hence "neither"; fields
  // that hold but contradict the cluster count are to be reported as an unsound FAT. The truncated
  // floppy is one sector short: 1474560 - 512 = 1474048 bytes. A fixed VHD keeps its footer behind
  // the disk, so a file of 1474560 bytes with the footer inside is also one sector short.
  return {
      {"floppy", Whole(Floppy()), "", {0, 0, 12}},
      {"FAT16 superfloppy", Whole(Fat16), "", {0, 0, 16}},
      {"FAT32 superfloppy", Whole(Fat32), "", {0, 0, 32}},
      {"4084 clusters", Whole(WithClusters(4084)), "", {0, 0, 12}},
      {"4085 clusters", Whole(WithClusters(4085)), "", {0, 0, 16}},
      {"65524 clusters", Whole(WithClusters(65524)), "", {0, 0, 16}},
      {"65525 clusters", Whole(WithClusters(65525)), "", {0, 0, 32}},
      {"4096-byte sectors",
       Whole(Changed(Floppy(), [](Bpb& b) { b.bytesPerSector = 4096; })),
       "",
       {0, 0, 12}},
      {"no signature, a jump",
       Whole(Changed(Floppy(), [](Bpb& b) { b.signature = false; })),
       "",
       {0, 0, 12}},
      {"no jump, a signature",
       Whole(Changed(Floppy(), [](Bpb& b) { b.jump = false; })),
       "",
       {0, 0, 12}},
      {"neither jump nor signature",
       Whole(Changed(Floppy(),
                     [](Bpb& b) {
                       b.jump = false;
                       b.signature = false;
                     })),
       "",
       {},
       {"neither a FAT file system nor an MBR partition table"}},
      {"boot code like a table", Image{floppyBytes, {}}.At(0, fatWithTable), "", {0, 0, 12}},
      {"table behind a block without a jump",
       Image{P1Bytes + BytesOf(Fat16), {}}.At(0, tableWithoutJump).At(P1Bytes, BootSector(Fat16)),
       "",
       {P1Bytes, 1, 16}},
      {"8192 bytes a sector",
       Whole(Changed(Floppy(), [](Bpb& b) { b.bytesPerSector = 8192; })),
       "",
       {},
       {"neither"}},
      {"regions past its sectors",
       Whole(Changed(Floppy(), [](Bpb& b) { b.total = 30; })),
       "",
       {},
       {"neither"}},
      {"no whole cluster",
       Whole(Changed(Floppy(),
                     [](Bpb& b) {
                       b.sectorsPerCluster = 64;
                       // The regions before the clusters take 33 sectors, and the 10 left over
                       // don't fill one cluster of 64.
                       b.total = 33 + 10;
                     })),
       "",
       {},
       {"neither"}},
      {"500 bytes a sector",
       Whole(Changed(Floppy(), [](Bpb& b) { b.bytesPerSector = 500; })),
       "",
       {},
       {"neither"}},
      {"3 sectors a cluster",
       Whole(Changed(Floppy(), [](Bpb& b) { b.sectorsPerCluster = 3; })),
       "",
       {},
       {"neither"}},
      {"no reserved sector",
       Whole(Changed(Floppy(), [](Bpb& b) { b.reserved = 0; })),
       "",
       {},
       {"neither"}},
      {"no FAT", Whole(Changed(Floppy(), [](Bpb& b) { b.fats = 0; })), "", {}, {"neither"}},
      {"media byte 0x12",
       Whole(Changed(Floppy(), [](Bpb& b) { b.media = 0x12; })),
       "",
       {},
       {"neither"}},
      {"FAT16 fields, FAT32 count",
       Whole(Changed(Fat32,
                     [](Bpb& b) {
                       // Moves the FAT size of 547 sectors into the 16-bit field, so the block has
                       // the form of FAT16 while its count of 70000 clusters means FAT32.
                       b.fatSize16 = static_cast<unsigned>(b.fatSize32);
                       b.fatSize32 = 0;
                       b.rootEntries = 16;
                       // The 16 root entries take one sector; adding it to the total keeps the
                       // cluster count at 70000.
                       b.total += 1;
                     })),
       "",
       {},
       {"no sound FAT file system", "FAT32"}},
      {"FAT32 fields, FAT16 count",
       Whole(Changed(Fat16,
                     [](Bpb& b) {
                       b.fatSize32 = b.fatSize16;
                       b.fatSize16 = 0;
                       b.rootEntries = 0;
                       // Without its root directory the block is 32 sectors shorter: 10081 - 1 -
                       // 80 leaves the same 10000 clusters, which contradict the FAT32 fields.
                       b.total -= 32;
                     })),
       "",
       {},
       {"no sound FAT file system", "FAT16"}},
      {"FATs too small",
       Whole(Changed(Floppy(), [](Bpb& b) { b.fatSize16 = 2; })),
       "",
       {},
       {"too small for its"}},
      {"truncated floppy",
       Image{floppyBytes - 512, {}}.At(0, BootSector(Floppy())),
       "",
       {},
       {"shorter than its FAT file system", "1474048 bytes of 1474560"}},
      {"two partitions", mbrTwo, "", {P1Bytes, 1, 16}},
      {"two partitions, :1", mbrTwo, ":1", {P1Bytes, 1, 16}},
      {"two partitions, :2", mbrTwo, ":2", {p2 * 512ull, 2, 32}},
      {"two partitions, :3", mbrTwo, ":3", {}, {"has no partition 3"}},
      {"two partitions, :0", mbrTwo, ":0", {}, {"has no partition 0"}},
      {"the first FAT partition",
       Image{twoPartitions, {}}
           .At(0, PartitionTable({{0x83, P1, fat16Sectors}, {0x0C, p2, Fat32.total}}))
           .At(p2 * 512ull, BootSector(Fat32)),
       "",
       {p2 * 512ull, 2, 32}},
      {"hidden FAT16 type",
       Image{P1Bytes + BytesOf(Fat16), {}}
           .At(0, PartitionTable({{0x16, P1, fat16Sectors}}))
           .At(P1Bytes, BootSector(Fat16)),
       "",
       {P1Bytes, 1, 16}},
      {"no FAT partition", oneLinux, "", {}, {"has no FAT partition"}},
      {"Linux partition named",
       oneLinux,
       ":1",
       {},
       {"partition 1 of the image", "not FAT (type 83)"}},
      {"FAT in a partition of another type",
       Image{oneLinux}.At(P1Bytes, BootSector(Fat16)),
       ":1",
       {P1Bytes, 1, 16}},
      {"FAT type, no boot sector",
       Image{P1Bytes + BytesOf(Fat16), {}}.At(0, PartitionTable({{0x06, P1, fat16Sectors}})),
       "",
       {},
       {"partition 1 of the image", "holds no FAT file system"}},
      {"partition past the end",
       Image{P1Bytes, {}}.At(0, PartitionTable({{0x06, P1, fat16Sectors}})),
       "",
       {},
       {"starts past the end"}},
      {"partition cut short",
       Image{P1Bytes + BytesOf(Fat16) - Mib, {}}
           .At(0, PartitionTable({{0x06, P1, fat16Sectors}}))
           .At(P1Bytes, BootSector(Fat16)),
       "",
       {},
       {"partition 1 of the image", "shorter than its FAT file system"}},
      {"GPT", Image{4 * Mib, {}}.At(0, PartitionTable({{0xEE, 1, 8191}})), "", {}, {"GPT"}},
      {"hybrid GPT",
       Image{mbrTwo}.At(0, PartitionTable({{0x06, P1, fat16Sectors}, {0xEE, 1, 2047}})),
       "",
       {},
       {"GPT"}},
      {"bad boot flag",
       Image{P1Bytes + BytesOf(Fat16), {}}
           .At(0, Overlaid(PartitionTable({{0x06, P1, fat16Sectors}}), 446, Bytes{0x12}))
           .At(P1Bytes, BootSector(Fat16)),
       "",
       {},
       {"neither"}},
      {"empty table", Image{Mib, {}}.At(0, PartitionTable({})), "", {}, {"neither"}},
      {"logical partitions", extended, "", {P1Bytes + 63 * 512, 5, 16}},
      {"logical partition :6", extended, ":6", {P1Bytes + (ebr2 + 63) * 512ull, 6, 12}},
      {"logical partition :7", extended, ":7", {}, {"has no partition 7"}},
      {"the extended partition named", extended, ":1", {}, {"is an extended partition"}},
      {"three logical partitions, :6", threeLogical, ":6", {P1Bytes + (ebr2 + 63) * 512ull, 6, 12}},
      {"three logical partitions, :7", threeLogical, ":7", {P1Bytes + (ebr3 + 63) * 512ull, 7, 12}},
      {"three logical partitions, :8", threeLogical, ":8", {}, {"has no partition 8"}},
      {"looping logical tables", loop, ":6", {}, {"has no partition 6"}},
      {"an empty logical entry", emptyLogical, "", {P1Bytes + (ebr2 + 63) * 512ull, 5, 12}},
      {"two extended partitions", twoExtended, "", {P1Bytes + 63 * 512, 5, 16}},
      {"an entry from sector 0",
       Image{Mib, {}}.At(0, PartitionTable({{0x06, 0, 100}})),
       "",
       {},
       {"neither"}},
      {"fixed VHD",
       Image{floppyBytes + 512, {}}
           .At(0, BootSector(Floppy()))
           .At(floppyBytes, VhdFooter(2, floppyBytes)),
       "",
       {0, 0, 12}},
      {"fixed VHD too short",
       Image{floppyBytes, {}}
           .At(0, BootSector(Floppy()))
           .At(floppyBytes - 512, VhdFooter(2, floppyBytes)),
       "",
       {},
       {"shorter than its FAT file system"}},
      {"dynamic VHD",
       Image{3 * 512, {}}.At(0, VhdFooter(3, floppyBytes)).At(1024, VhdFooter(3, floppyBytes)),
       "",
       {},
       {"dynamic or differencing VHD", convert}},
      {"dynamic VHD footer only",
       Image{floppyBytes + 512, {}}
           .At(0, BootSector(Floppy()))
           .At(floppyBytes, VhdFooter(3, floppyBytes)),
       "",
       {},
       {"dynamic VHD", convert}},
      {"differencing VHD footer",
       Image{floppyBytes + 512, {}}
           .At(0, BootSector(Floppy()))
           .At(floppyBytes, VhdFooter(4, floppyBytes)),
       "",
       {},
       {"differencing VHD", convert}},
      {"VHD of another disk type",
       Image{floppyBytes + 512, {}}
           .At(0, BootSector(Floppy()))
           .At(floppyBytes, VhdFooter(5, floppyBytes)),
       "",
       {},
       {"VHD of disk type 5", convert}},
      {"qcow2", Image{Mib, {}}.At(0, Magic(0, "QFI\xfb\0\0\0\3")), "", {}, {"qcow2", convert}},
      {"qcow2 with :1", Image{Mib, {}}.At(0, Magic(0, "QFI\xfb")), ":1", {}, {"qcow2", convert}},
      {"VMDK", Image{Mib, {}}.At(0, Magic(0, "KDMV")), "", {}, {"VMDK", convert}},
      {"VMDK descriptor",
       Image{600, {}}.At(0, Magic(0, "# Disk DescriptorFile\nversion=1\n")),
       "",
       {},
       {"VMDK descriptor", convert}},
      {"VDI",
       Image{Mib, {}}.At(0, Overlaid(Magic(0, "<<< Oracle VM VirtualBox Disk Image >>>\n"), 0x40,
                                     Bytes{0x7f, 0x10, 0xda, 0xbe})),
       "",
       {},
       {"VDI", convert}},
      {"VDI text only",
       Image{Mib, {}}.At(0, Magic(0, "<<< Oracle VM VirtualBox Disk Image >>>\n")),
       "",
       {},
       {"VDI", convert}},
      {"VHDX", Image{Mib, {}}.At(0, Magic(0, "vhdxfile")), "", {}, {"VHDX", convert}},
      {"Bochs growing",
       Image{Mib, {}}.At(0, Magic(32, "Bochs Virtual HD Image")),
       "",
       {},
       {"Bochs", convert}},
      {"empty file", Image{}, "", {}, {"too small to hold a disk (0 bytes)"}},
      {"100 bytes", Image{100, {}}, "", {}, {"too small to hold a disk (100 bytes)"}},
      {"zeros", Image{Mib, {}}, "", {}, {"neither"}},
      {"whole FAT with :1", Whole(Floppy()), ":1", {}, {"map it without :1"}},
  };
}

TEST_F(ImageProbeTest, FindsTheFileSystemOrNamesWhatIsWrong) {
  for (const Case& c : Cases()) {
    // Names the row in the output of a failed check, as the rows share the lines below.
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.image);
    ImageLocation where;
    std::string errorText;
    // True means that the value is meant as an image, not that a file system was found: rows that
    // expect an error need it too. The assertion ends the whole test at the first row that fails
    // it, while the other checks let the remaining rows run.
    ASSERT_TRUE(ProbeImageDrive(path + c.suffix, where, errorText));
    // The path comes back without the ":N", also when the probe reports an error.
    EXPECT_EQ(where.imagePath, path);
    if (c.words.empty()) {
      EXPECT_EQ(errorText, "");
      EXPECT_EQ(where.offset, c.found.offset);
      EXPECT_EQ(where.partition, c.found.partition);
      EXPECT_EQ(where.fatBits, c.found.fatBits);
    } else {
      // Zero FAT bits mark a result that must not be used.
      EXPECT_EQ(where.fatBits, 0);
      EXPECT_NE(errorText.find(path), std::string::npos) << errorText;
      // The message has to stay on one line.
      EXPECT_EQ(errorText.find('\n'), std::string::npos) << errorText;
      for (const std::string& word : c.words) {
        EXPECT_NE(errorText.find(word), std::string::npos) << errorText;
      }
    }
  }
}

// Without a partition named, the first partition of a type that DOS reads as
// FAT is taken, whatever its type says of FAT12, FAT16 or FAT32 (the boot
// sector decides), hidden or not; one of any other type is passed over even
// when it holds a FAT file system. Partition 1 is such a one (Linux, with a
// FAT16 boot sector), partition 2 of the type in question.
TEST_F(ImageProbeTest, EveryFatPartitionTypeIsTakenAndNoOther) {
  const std::uint32_t sectors = Fat16.total;
  // Both partitions hold the same FAT16 boot sector, so only the type byte can make the probe
  // prefer the second.
  const std::uint32_t p2 = P1 + sectors;
  struct Type {
    unsigned type;
    bool fat;
  };
  const Type types[] = {
      {0x01, true},  {0x04, true},  {0x06, true},  {0x0B, true},  {0x0C, true},
      {0x0E, true},  {0x11, true},  {0x14, true},  {0x16, true},  {0x1B, true},
      {0x1C, true},  {0x1E, true},  {0x07, false}, {0x17, false}, {0x82, false},
      {0x83, false}, {0xEF, false}, {0x0D, false}, {0x12, false},
  };
  for (const Type& t : types) {
    // The type is shown in decimal: a failure for 0x83 reads "partition type 131".
    SCOPED_TRACE("partition type " + std::to_string(t.type));
    const std::string path =
        Write(Image{(p2 + sectors) * 512ull, {}}
                  .At(0, PartitionTable({{0x83, P1, sectors}, {t.type, p2, sectors}}))
                  .At(P1Bytes, BootSector(Fat16))
                  .At(p2 * 512ull, BootSector(Fat16)));
    ImageLocation where;
    std::string errorText;
    ASSERT_TRUE(ProbeImageDrive(path, where, errorText));
    if (t.fat) {
      EXPECT_EQ(errorText, "");
      EXPECT_EQ(where.partition, 2);
      EXPECT_EQ(where.offset, p2 * 512ull);
      // 16 even for types that stand for FAT12 or FAT32, such as 0x01 and 0x0C.
      EXPECT_EQ(where.fatBits, 16);
    } else {
      EXPECT_NE(errorText.find("has no FAT partition"), std::string::npos) << errorText;
      EXPECT_EQ(where.fatBits, 0);
    }
  }
}

// The advice names a file for the raw copy that is not the image itself,
// also when the image already ends in ".img".
TEST_F(ImageProbeTest, TheConversionNamesAnotherFileForTheCopy) {
  struct Names {
    const char* image;
    const char* copy;
  };
  // The last extension gives way to "-raw.img", and a name without one just gets it added. The dot
  // that starts ".hidden" begins no extension, so that name is kept whole.
  for (const Names& names : {Names{"dos.qcow2", "dos-raw.img"}, Names{"dos.img", "dos-raw.img"},
                             Names{"dos", "dos-raw.img"}, Names{".hidden", ".hidden-raw.img"}}) {
    const std::string path = Write(Image{Mib, {}}.At(0, Magic(0, "QFI\xfb")), names.image);
    ImageLocation where;
    std::string errorText;
    ASSERT_TRUE(ProbeImageDrive(path, where, errorText));
    EXPECT_NE(errorText.find("qemu-img convert -O raw " + path + " " + folder_ + "/" + names.copy),
              std::string::npos)
        << errorText;
  }
}

// A value naming no regular file is a folder drive, or nothing yet: the
// drive map says what then. With a partition named, or a name that ends as
// an image's does, the value can only be meant as an image.
TEST_F(ImageProbeTest, AValueNamingNoFileIsLeftToTheDriveMap) {
  testing_support::MakeHostFolder(folder_ + "/dir");
  // Near misses of an image name: a suffix that is no number, a colon with nothing after it, an
  // extension that isn't an image's, and "img" as the name of a folder on the way.
  for (const std::string& value :
       {folder_ + "/dir", folder_ + "/missing", folder_ + "/dir:x", folder_ + "/missing.txt",
        folder_ + "/img/missing", folder_ + "/missing.img:"}) {
    ImageLocation where;
    std::string errorText;
    // False without a message leaves the value to the caller; a text here would turn an ordinary
    // folder drive into an error.
    EXPECT_FALSE(ProbeImageDrive(value, where, errorText)) << value;
    EXPECT_EQ(errorText, "") << value;
  }
  struct Named {
    std::string value;
    std::string words;
  };
  // ":2" and ":1" are cut off before the path is reported, and an extension in capitals counts as
  // well. A folder with a partition number gets a message of its own, because something does exist
  // there.
  for (const Named& named :
       {Named{folder_ + "/missing.img:2", "there is no image " + folder_ + "/missing.img"},
        Named{folder_ + "/missing.img", "there is no image " + folder_ + "/missing.img"},
        Named{folder_ + "/DOS622.VHD", "there is no image " + folder_ + "/DOS622.VHD"},
        Named{folder_ + "/dir:1", folder_ + "/dir is not an image file"}}) {
    ImageLocation where;
    std::string errorText;
    EXPECT_TRUE(ProbeImageDrive(named.value, where, errorText)) << named.value;
    EXPECT_NE(errorText.find(named.words), std::string::npos) << errorText;
  }
}

// mtools reads "@@" in an image's name as the start of an offset, and would
// then open another file (here ".../disk" at byte 512): such a name is
// refused before anything reaches mtools, whether the file system is whole
// or in a partition.
TEST_F(ImageProbeTest, AnImageNamedWithTwoAtSignsIsRefused) {
  const std::string path = Write(Whole(Floppy()), "disk@@512.img");
  // With ":1" a whole floppy would be refused anyway, so the check for "@@" in the text shows that
  // the name is the reason given.
  for (const std::string& value : {path, path + ":1"}) {
    ImageLocation where;
    std::string errorText;
    ASSERT_TRUE(ProbeImageDrive(value, where, errorText)) << value;
    EXPECT_NE(errorText.find(path), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("\"@@\""), std::string::npos) << errorText;
    EXPECT_EQ(where.fatBits, 0) << value;
  }
}

// A file whose name itself ends in ":N" is that file, whole.
TEST_F(ImageProbeTest, AFileNamedWithAColonIsTakenWhole) {
  // The name looks like "disk.img" with partition 2. The file of the full name has to be looked
  // for before a ":2" is split off.
  const std::string path = Write(Whole(Floppy()), "disk.img:2");
  ImageLocation where;
  std::string errorText;
  ASSERT_TRUE(ProbeImageDrive(path, where, errorText));
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(where.imagePath, path);
  EXPECT_EQ(where.fatBits, 12);
}

TEST_F(ImageProbeTest, AnUnreadableImageIsNamed) {
  const std::string path = Write(Whole(Floppy()));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // The child may run as another user and must be able to pass through the folder to reach the
  // file.
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  // Root reads files whatever their mode, so the user is changed to see the refusal. This is done
  // in a child because the change can't be taken back, and the test still has its folder to
  // remove. Status 2 means the change failed, 3 that the probe didn't take the value for an image,
  // 1 a wrong message.
  const int status = testing_support::RunInChild([&path] {
    if (geteuid() == 0 && setuid(65534) != 0) return 2;
    ImageLocation where;
    std::string errorText;
    if (!ProbeImageDrive(path, where, errorText)) return 3;
    return errorText.find("cannot read the image " + path + ": Permission denied") == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

// The probe only reads: not a byte of the image changes, nor its times.
TEST_F(ImageProbeTest, TheImageIsLeftAsItWas) {
  const std::string path = Write(Whole(Floppy()));
  // A time far in the past, so that any write during the probe would show as a newer one.
  testing_support::SetHostModificationTime(path, 1000000000);
  const std::string before = testing_support::ReadHostFile(path);
  // Set after the preparations, so that for users other than root an attempt to open the image for
  // writing fails, and the probe with it.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ImageLocation where;
  std::string errorText;
  ASSERT_TRUE(ProbeImageDrive(path, where, errorText));
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(testing_support::ReadHostFile(path), before);
  EXPECT_EQ(testing_support::HostModificationTime(path), 1000000000);
}

}  // namespace
}  // namespace quentaro::platform
