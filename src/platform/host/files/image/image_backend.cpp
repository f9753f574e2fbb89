// The image drive backend's side towards the drive map: what a mapping to an
// image takes, how its names become host paths, how --where shows it, and
// where its run lock is.
#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_drive.h"
#include "platform/host/files/image/image_probe.h"
#include "platform/host/files/image/mtools_runs.h"

namespace quentaro::platform {

namespace {

// The components of a name on an image drive: each as the image's listing
// names it, or in upper case from the first one missing.
std::vector<std::string> ImageNamesOf(std::uint8_t drive,
                                      const std::vector<std::string>& components) {
  std::vector<std::string> found;
  bool missing = false;
  for (const std::string& component : components) {
    ImageEntry entry;
    bool directoryExists = false;
    missing = missing || !FindImageEntry(drive, found, component, entry, directoryExists);
    found.push_back(missing ? AsciiUpper(component) : entry.shortName);
  }
  return found;
}

}  // namespace

bool MapImage(std::uint8_t drive, std::string_view entry, const std::string& value,
              std::string& errorText) {
  ImageLocation where;
  std::string probeError;
  if (!ProbeImageDrive(value, where, probeError)) return false;
  const char letter = static_cast<char>('A' + drive);
  if (!probeError.empty()) {
    errorText = "QUENTARO_DRIVES: " + std::string(entry) + ": " + probeError;
  } else if (!MtoolsInstalled()) {
    errorText = "QUENTARO_DRIVES: " + std::string(entry) + " maps drive " + letter +
                ": to the image " + where.imagePath +
                ", which is read and written through mtools, and mtools is not installed "
                "(Debian's package mtools).";
  } else if (ImageHeldByVirtualMachine(where.imagePath)) {
    errorText = std::string("Drive ") + letter + ": is the image " + where.imagePath +
                ", which a running virtual machine holds (QUENTARO_DRIVES); stop the machine "
                "and run again.";
  } else {
    // Named in full from here on, as folder drives are (--where, messages).
    where.imagePath = CanonicalHostPath(where.imagePath);
    MapImageDrive(drive, where);
  }
  return true;
}

std::string ImageDescription(std::uint8_t drive) {
  const ImageLocation& where = ImageLocationOf(drive);
  std::string kind = "FAT" + std::to_string(where.fatBits);
  if (where.partition > 0) kind = "partition " + std::to_string(where.partition) + ", " + kind;
  return "image " + where.imagePath + " (" + kind + ")";
}

// Host directories are never inside an image.
int NoHostDirectories(std::uint8_t, const std::string&, std::vector<std::string>&) {
  return -1;
}

// The names as the image's listings give them, and the staging path.
void LocateInImage(const std::vector<std::string>& components, const std::vector<std::string>&,
                   DriveFile& file, struct stat&) {
  file.names = ImageNamesOf(file.drive, components);
  file.local = ImageStagingRoot(file.drive);
  for (const std::string& name : file.names) file.local += "/" + name;
}

// The file's place as mtools names it: "-i IMAGE@@OFFSET" and "::/PATH".
std::string ImageHostPath(std::uint8_t drive, const std::vector<std::string>& components,
                          const std::vector<std::string>&) {
  const std::vector<std::string> names = ImageNamesOf(drive, components);
  const ImageLocation& where = ImageLocationOf(drive);
  std::string address = ImageArguments(where.imagePath, where.offset).back() + "::";
  for (const std::string& name : names) address += "/" + name;
  return names.empty() ? address + "/" : address;
}

void LockImageFile(const DriveFile& file, std::string_view dosName, LockWaitNotice onWait) {
  const std::uint8_t drive = file.drive;
  LockRequest request{dosName, onWait};
  LockOpenHandle(
      open(ImageLocationOf(drive).imagePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC),
      request);
  ForgetImageIfChanged(drive);
}

}  // namespace quentaro::platform
