// The checks before a write into an image: the consistency check once, the
// host's room for every file (from the image file's allocated blocks and
// the free room of the file system that holds it).
#include "platform/host/files/image/write_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/fat_check.h"
#include "platform/host_text.h"
#include "platform/program.h"

namespace quentaro::platform {

namespace {

std::string Amount(std::uint64_t bytes) {
  constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;
  if (bytes < 10 * KiB) return std::to_string(bytes) + " bytes";
  if (bytes < 10 * MiB) return std::to_string((bytes + KiB - 1) / KiB) + " KiB";
  return std::to_string((bytes + MiB - 1) / MiB) + " MiB";
}

// The most that writing a file of fileBytes can allocate on a host whose
// blocks hold blockBytes: each of its clusters, and one more for its
// directory, in blocks of their own; in every copy of the FAT the two
// sectors an entry can straddle, for each of those clusters and for as
// many again of the old file's chain, which the replacement frees; the
// sectors of the temporary and the old entry, the information sector.
std::uint64_t MostTaken(const FatLayout& layout, std::uint64_t fileBytes,
                        std::uint64_t blockBytes) {
  const std::uint64_t clusters = (fileBytes + layout.clusterBytes - 1) / layout.clusterBytes + 1;
  const std::uint64_t perCluster = std::max<std::uint64_t>(layout.clusterBytes, blockBytes);
  return clusters * perCluster + layout.fats * 4 * clusters * blockBytes + 4 * blockBytes;
}

// A line for standard error, told once in a run for each image and kind
// of trouble however many writes it holds back.
void TellOnce(const ImageLocation& where, char kind, const std::string& line) {
  static std::set<std::string> told;
  if (told.insert(kind + where.imagePath).second) {
    AddClosingNotice("quentaro: " + EscapeControlBytes(line) + "\n");
  }
}

}  // namespace

std::string HostRoomTrouble(std::uint8_t drive, const ImageLocation& where, std::uint64_t fileBytes,
                            const std::string& dosPath) {
  const int handle = open(where.imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return "";  // the write itself tells what is wrong
  struct stat info;
  struct statvfs host;
  FatLayout layout;
  std::string trouble;
  if (fstat(handle, &info) == 0 && fstatvfs(handle, &host) == 0 &&
      ReadFatLayout(handle, where, layout)) {
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    const std::uint64_t allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
    const std::uint64_t unallocated = size > allocated ? size - allocated : 0;
    const std::uint64_t blockBytes = std::max<std::uint64_t>(host.f_frsize, 512);
    const std::uint64_t free = static_cast<std::uint64_t>(host.f_bavail) * host.f_frsize;
    const std::uint64_t needed = std::min(unallocated, MostTaken(layout, fileBytes, blockBytes));
    if (free < needed) {
      trouble = std::string("Drive ") + static_cast<char>('A' + drive) + ": is the image " +
                where.imagePath + ", a sparse file with " + Amount(unallocated) + " of its " +
                Amount(size) + " not yet allocated on the host, whose file system holding it has " +
                Amount(free) + " free: writing " + dosPath + " can take up to " + Amount(needed) +
                " of it. Nothing is written into the image: make room on the host first.";
    }
  }
  close(handle);
  return trouble;
}

std::uint16_t ImageReadyForChange(std::uint8_t drive, const ImageLocation& where, bool& checked,
                                  const std::string& hostPath,
                                  const std::vector<std::string>& components) {
  while (!checked) {
    const std::string trouble = FatTroubleOfImage(where);
    if (trouble.empty()) {
      checked = true;
      break;
    }
    TellOnce(where, 'D', DamagedImageLine(drive, where, trouble));
    if (!RetryAfterDeviceError(drive, GeneralFailure)) return DeviceErrorResult(GeneralFailure);
  }
  struct stat info;
  const std::uint64_t bytes =
      stat(hostPath.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  const std::string room = HostRoomTrouble(drive, where, bytes, DosForm(drive, components));
  if (room.empty()) return 0;
  TellOnce(where, 'R', room);
  return DiskFull;
}

}  // namespace quentaro::platform
