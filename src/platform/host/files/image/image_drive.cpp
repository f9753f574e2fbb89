// The image drive backend: the drives' records and the backend's table. What
// it knows of an image comes from mtools and is kept for the run: the
// listings of its directories (image_listing.cpp) and the host copies of its
// files in the staging folder (image_fetch.cpp, image_staging.cpp); a file
// written goes into the image whole (image_carry.cpp).
//
// Whatever this run knows of an image is dropped when the run lock is taken
// and the image file was changed since it was read (another run wrote it).
#include "platform/host/files/image/image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/host/files/image/image_carry.h"
#include "platform/host/files/image/image_fetch.h"
#include "platform/host/files/image/image_listing.h"
#include "platform/host/files/image/image_staging.h"
#include "platform/host/files/image/image_state.h"
#include "platform/host/files/image/mtools_runs.h"

namespace quentaro::platform {

namespace {

std::array<ImageDrive, DriveCount> ImageDrives;

bool StampChanged(const ImageDrive& image) {
  struct stat now;
  if (!image.stamped || stat(image.where.imagePath.c_str(), &now) != 0) return true;
  return now.st_mtim.tv_sec != image.stamp.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != image.stamp.st_mtim.tv_nsec || now.st_size != image.stamp.st_size ||
         now.st_ino != image.stamp.st_ino;
}

bool ImageAttributes(const DriveFile& file, const struct stat&, std::uint8_t& attributes,
                     std::uint16_t& code) {
  const std::uint8_t drive = file.drive;
  const std::vector<std::string>& components = file.names;
  if (components.empty()) {
    attributes = AttrDirectory;  // the root
    code = 0;
    return true;
  }
  const ImageEntry* entry = EntryAt(drive, components, code);
  if (entry == nullptr) return false;
  attributes = entry->attributes;
  return true;
}

}  // namespace

ImageDrive& ImageDriveOf(std::uint8_t drive) {
  return ImageDrives[drive];
}

std::string Joined(const std::vector<std::string>& components, char separator) {
  std::string text;
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += separator;
    text += components[i];
  }
  return text;
}

std::string ImagePath(const std::vector<std::string>& components) {
  return "::/" + Joined(components, '/');
}

std::vector<std::string> Command(std::uint8_t drive, std::initializer_list<std::string> words,
                                 std::initializer_list<std::string> paths) {
  const ImageLocation& where = ImageDrives[drive].where;
  std::vector<std::string> arguments(words);
  for (const std::string& word : ImageArguments(where.imagePath, where.offset)) {
    arguments.push_back(word);
  }
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  return arguments;
}

void RecordStamp(ImageDrive& image) {
  image.stamped = stat(image.where.imagePath.c_str(), &image.stamp) == 0;
}

std::string DosKey(const std::vector<std::string>& components) {
  return Joined(components, '\\');
}

void SyncImageFile(ImageDrive& image) {
  const int fd = open(image.where.imagePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (fsync(fd) == 0) image.unsynced = false;
  close(fd);
}

// An image drive's files are staging copies: fetched before they are read,
// carried into the image once written.
const DriveBackend ImageDriveBackend = {
    .Map = MapImage,
    .Reset = ResetImageDrives,
    .Description = ImageDescription,
    .HostDirectoryBelow = NoHostDirectories,
    .Locate = LocateInImage,
    .HostPath = ImageHostPath,
    .hostFiles = false,
    .fetchesFiles = true,
    .ReadyForReading = ImageReadyForReading,
    .ReadyForWriting = ImageReadyForWriting,
    .CarryOver = ImageCarryOver,
    .Attributes = ImageAttributes,
    .Lock = LockImageFile,
    .syncCopies = false,
    .Expect = ImageExpect,
    .ExpectLookups = ExpectImageLookups,
    .SyncWrites = SyncWrittenImages,
    .DiscardCopies = RemoveImageStaging,
};

void ResetImageDrives() {
  RemoveImageStaging();
  ImageDrives = {};
  ForgetImageLookups();
}

void MapImageDrive(std::uint8_t drive, const ImageLocation& where) {
  ImageDrive& image = ImageDrives[drive];
  image = ImageDrive{};
  image.mapped = true;
  image.where = where;
}

const ImageLocation& ImageLocationOf(std::uint8_t drive) {
  return ImageDrives[drive].where;
}

void ForgetImageIfChanged(std::uint8_t drive) {
  ImageDrive& image = ImageDrives[drive];
  if (!image.mapped || !StampChanged(image)) return;
  image.directories.clear();
  image.fetched.clear();
  image.unlisted.clear();
  image.stamped = false;
  image.checked = false;
  RemoveStagingCopiesOf(drive);
}

void SyncWrittenImages() {
  for (ImageDrive& image : ImageDrives) {
    if (image.mapped && image.unsynced) SyncImageFile(image);
  }
}

void RemoveImageStaging() {
  SyncWrittenImages();
  if (!RemoveStagingFolder()) return;
  for (ImageDrive& image : ImageDrives) {
    image.fetched.clear();
  }
}

}  // namespace quentaro::platform
