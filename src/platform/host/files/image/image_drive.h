// The image drive backend: a DOS drive whose files live in a FAT file system
// inside a disk image, reached through mtools alone.
//
// The file layer works on host files, and so does this backend: every file
// of an image drive that the program opens has a private host copy in a
// staging folder of the run (made with "mcopy -m", so it carries the file's
// DOS date and time), and a file the program creates is written there as on
// a folder drive, by the folder's safe replacement, and then carried into the
// image whole. The host path of an image drive's file (HostPathOf) is its
// place in the staging folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/drives.h"
#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

// What the listing of a directory in the image says of one entry.
struct ImageEntry {
  std::string shortName;  // the DOS name, upper case ("KELMAR.DAT", "UTIL")
  std::string longName;   // the long name where there is one
  std::string shownName;  // the name mtools shows and writes a host copy under
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;
};

// Forgets every image drive and its listings (the staging folder's copies
// are removed), and the names the run said it will look for.
void ResetImageDrives();

// The run will look for files of this name (ExpectToLookFor): each
// directory is then first listed for these names alone.
void ExpectImageLookups(std::string_view name);

void MapImageDrive(std::uint8_t drive, const ImageLocation& where);
const ImageLocation& ImageLocationOf(std::uint8_t drive);

// The host folder that stands for the root of an image drive (made on first use).
std::string ImageStagingRoot(std::uint8_t drive);

// The entry name in directory (DOS names below the root, as found) of an
// image drive, looked up case-insensitively by its DOS name. False when the
// directory or the entry is missing; directoryExists tells which.
bool FindImageEntry(std::uint8_t drive, const std::vector<std::string>& directory,
                    const std::string& name, ImageEntry& found, bool& directoryExists);

// The backend's record (see drives.h).
extern const DriveBackend ImageDriveBackend;

// The run lock of an image drive: an exclusive flock on the image file
// itself (mtools takes none, and QEMU's lock is another kind), held like the
// folder's lock. What the run knew of the image is dropped when another run
// changed it meanwhile.
void LockImageFile(std::uint8_t drive, std::string_view dosName, const std::string& hostPath,
                   LockWaitNotice onWait);

// Drops the listings and copies of an image drive when the image file was
// changed since they were read.
void ForgetImageIfChanged(std::uint8_t drive);

// Syncs the image files written since they were last synced (the last
// move of a replacement); runs before the run lock is given up.
void SyncWrittenImages();

// Removes the staging folder of the run (every copy in it).
void RemoveImageStaging();

// The DOS components below the drive root of a host path in an image
// drive's staging folder; false when hostPath is not in it.
bool ImageComponentsOf(std::uint8_t drive, const std::string& hostPath,
                       std::vector<std::string>& components);

}  // namespace quentaro::platform
