// Checks arbitrary bytes as the FAT file system of an image before a write.
// The first input byte chooses the file: 0 to 2 put a boot sector of a
// small FAT12, FAT16 or FAT32 file system first and the rest of the input
// after it (its FATs, root directory and clusters; the file is made sparse
// up to the file system's size), any other value makes the rest of the
// input the whole file. Besides crashes and undefined behaviour it checks
// that a file the probe takes gets an answer (none, or the trouble, told in
// one line), the same each time, and that the file is left as it was.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/host/files/image/fat_check.h"
#include "platform/host/files/image/image_probe.h"
#include "platform/host_text.h"

using namespace quentaro;
using fuzzing::Check;

namespace {

struct Shape {
  unsigned reserved, rootEntries, fatSectors, totalSectors;
  bool fat32;
};

// 60, 4100 and 65600 clusters of one sector.
constexpr Shape Shapes[] = {
    {1, 16, 1, 64, false}, {1, 16, 17, 4136, false}, {32, 0, 513, 66658, true}};

void PutLe(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string BootSector(const Shape& shape) {
  std::string sector(512, '\0');
  sector[0] = '\xEB';
  sector[1] = '\x3C';
  sector[2] = '\x90';
  PutLe(sector, 11, 512, 2);
  sector[13] = 1;
  PutLe(sector, 14, shape.reserved, 2);
  sector[16] = 2;
  PutLe(sector, 17, shape.rootEntries, 2);
  PutLe(sector, 19, shape.totalSectors, 2);
  sector[21] = '\xF8';
  if (shape.fat32) {
    PutLe(sector, 19, 0, 2);
    PutLe(sector, 32, shape.totalSectors, 4);
    PutLe(sector, 36, shape.fatSectors, 4);
    PutLe(sector, 44, 2, 4);
  } else {
    PutLe(sector, 22, shape.fatSectors, 2);
  }
  sector[510] = '\x55';
  sector[511] = '\xAA';
  return sector;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = fuzzing::FuzzDriveRoot + "/disk.img";
  std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  std::uint64_t fileBytes = file.size();
  if (data[0] < 3) {
    const Shape& shape = Shapes[data[0]];
    file = BootSector(shape) + file;
    fileBytes = std::max<std::uint64_t>(file.size(), shape.totalSectors * 512ull);
  }
  fuzzing::WriteFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
  if (fileBytes != file.size()) Check(truncate(path.c_str(), static_cast<off_t>(fileBytes)) == 0);

  platform::ImageLocation where;
  std::string errorText;
  Check(platform::ProbeImageDrive(path, where, errorText));
  if (!errorText.empty()) return 0;
  const std::string before = fuzzing::ReadFile(path);
  const std::string trouble = platform::FatTroubleOfImage(where);
  // Names in the image may hold any byte; the line told is one line.
  const std::string told =
      platform::EscapeControlBytes(platform::DamagedImageLine(2, where, trouble));
  Check(told.find('\n') == std::string::npos && told.find('\r') == std::string::npos);
  Check(platform::FatTroubleOfImage(where) == trouble);
  Check(fuzzing::ReadFile(path) == before);
  return 0;
}
