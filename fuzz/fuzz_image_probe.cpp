// Probes arbitrary bytes as an image file. The first input byte chooses the
// mapping's partition (0 to 9 give ":0" to ":9", the others none) and the
// low four bits of the second make the file longer, sparse, by that many
// 64 KiB, so that
// partition tables can point past the input's own bytes; the rest is the
// file from its start. Besides crashes and undefined behaviour it checks
// what the drive map relies on: a file is always taken as an image, with
// either a FAT type and an offset inside the file, on a sector boundary, of
// the partition asked for, or a one-line message naming the image and
// nothing found; and the file is left as it was.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/host/files/image/image_probe.h"

using namespace quentaro;
using fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string path = fuzzing::FuzzDriveRoot + "/disk.img";
  fuzzing::WriteFile(path, data + 2, size - 2);
  const std::uint64_t fileBytes = (size - 2) + (data[1] & 15) * 65536ull;
  if (fileBytes != size - 2) Check(truncate(path.c_str(), static_cast<off_t>(fileBytes)) == 0);
  const std::string before = fuzzing::ReadFile(path);
  const int wanted = data[0] <= 9 ? data[0] : -1;
  const std::string value = wanted < 0 ? path : path + ":" + std::to_string(wanted);

  platform::ImageLocation where;
  std::string errorText;
  Check(platform::ProbeImageDrive(value, where, errorText));
  Check(where.imagePath == path);
  if (errorText.empty()) {
    Check(where.fatBits == 12 || where.fatBits == 16 || where.fatBits == 32);
    Check(where.offset % 512 == 0 && where.offset < fileBytes);
    Check(wanted != 0);
    Check(wanted < 0 ? where.partition >= 0 : where.partition == wanted);
    Check(where.partition != 0 || where.offset == 0);
  } else {
    Check(where.fatBits == 0 && where.offset == 0);
    Check(errorText.find(path) != std::string::npos);
    Check(errorText.find('\n') == std::string::npos);
  }
  Check(fuzzing::ReadFile(path) == before);
  Check(!platform::ImageHeldByVirtualMachine(path));
  return 0;
}
