// What the image drive backend knows of each image drive during a run, and
// the words that name its files to mtools. The listing, the fetch, the carry
// into the image and the drive itself (image_drive.cpp, which holds the
// records) all read and change the same record of a drive.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/host/files/image/image_drive.h"
#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

// What the run knows of one directory of an image.
struct Directory {
  bool exists = false;
  // Every entry; else those whose names are in asked, found through a
  // pattern that matched them, and every temporary file.
  bool whole = false;
  std::set<std::string> asked;  // upper case
  std::vector<ImageEntry> entries;
};

struct ImageDrive {
  bool mapped = false;
  ImageLocation where;
  std::map<std::string, Directory> directories;  // by DOS path below the root ("" the root)
  std::set<std::string> fetched;                 // DOS paths of the files with a host copy
  std::set<std::string> expected;                // DOS paths of the files the run will read
  std::set<std::string> unlisted;  // directories whose listing failed and was not retried
  bool stamped = false;            // stamp holds the image file as it was read
  struct stat stamp = {};
  bool unsynced = false;  // written since the image file was last synced
  bool checked = false;   // its file system was found sound since it was read
};

ImageDrive& ImageDriveOf(std::uint8_t drive);

std::string Joined(const std::vector<std::string>& components, char separator);

// "::/UTIL/KELMAR.DAT": an mtools path in the image.
std::string ImagePath(const std::vector<std::string>& components);

// "UTIL\KELMAR.DAT": the key of a file or directory in an ImageDrive's records.
std::string DosKey(const std::vector<std::string>& components);

// An mtools command on the image of drive: its words, the image's, then paths.
std::vector<std::string> Command(std::uint8_t drive, std::initializer_list<std::string> words,
                                 std::initializer_list<std::string> paths);

// Notes the image file as it is now, to tell later whether another run changed it.
void RecordStamp(ImageDrive& image);

void SyncImageFile(ImageDrive& image);

}  // namespace quentaro::platform
