// What the host file layer needs from the drive map beyond files.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace quentaro::platform {

// ---- Drive backends ----------------------------------------------------------

// What differs between the kinds of drive, as procedure values: a folder
// drive's files are host files, an image drive's files are copies in a
// staging folder that stand for files in a disk image. The file layer works
// on host paths for both (HostPathOf) and asks the drive's backend at the
// points where the kinds part.
struct DriveBackend {
  // Before the regular file at hostPath is opened: makes it ready (an image
  // drive fetches its copy). Returns 0 or the result code.
  std::uint16_t (*ReadyForReading)(std::uint8_t drive, const std::string& hostPath);
  // Before a file is created at hostPath: 0 when it may be, else the result
  // code (an image that may not be written is a write-protected disk).
  std::uint16_t (*ReadyForWriting)(std::uint8_t drive, const std::string& hostPath);
  // After the complete new file was moved into place at hostPath: carries
  // it onto the drive (an image drive writes it into the image); nullptr
  // where the host file is the drive's file.
  std::uint16_t (*CarryOver)(std::uint8_t drive, const std::string& hostPath);
  // Attributes of the entry at hostPath; entry is what its lookup found.
  // False with the result code in code when there is none.
  bool (*Attributes)(std::uint8_t drive, const std::string& hostPath, const struct stat& entry,
                     std::uint8_t& attributes, std::uint16_t& code);
  // The run lock for the data file dosName, found at hostPath.
  void (*Lock)(std::uint8_t drive, std::string_view dosName, const std::string& hostPath,
               LockWaitNotice onWait);
  // Whether a replacement's copy is synced before it is moved into place
  // (a staging copy is not the drive's file: the image gets it afterwards).
  bool syncCopies = true;
  // The run will read the file at hostPath (ExpectToRead); a drive that
  // fetches its files fetches it with the others it was told of.
  void (*Expect)(std::uint8_t drive, const std::string& hostPath);
};

inline std::uint16_t NothingToMakeReady(std::uint8_t, const std::string&) {
  return 0;
}

inline void NothingToExpect(std::uint8_t, const std::string&) {}

extern const DriveBackend FolderDriveBackend;

// The backend of a drive (0 = A:); an unmapped drive has the folder's.
const DriveBackend& BackendOf(std::uint8_t drive);

// The drive (0 = A:) a DOS name refers to: its own "X:" prefix, else the
// current drive.
std::uint8_t DriveOfDosName(std::string_view dosName);

// A file-size limit must give EFBIG (result 101), not end the process.
void IgnoreFileSizeSignal();

// Counts the drive mappings made (one for each InitDrives): what was worked
// out from a mapping holds until the number changes.
std::uint32_t DriveMappingGeneration();

// The host path that the file layer works on for a DOS name: on a folder
// drive the file itself (what HostPathOf gives), on an image drive its copy
// in the run's staging folder.
std::string LocalPathOf(std::string_view dosName);

// LocalPathOf, also handing back what the lookup of the last component
// found: its lstat information, or st_mode 0 where it was not looked at
// (missing, or matched through a folder listing). A caller that needs the
// file's own information can use entry where it is not a symbolic link
// instead of asking again.
std::string HostPathOf(std::string_view dosName, struct stat& entry);

// Whether entry, from HostPathOf, already tells what stat would.
inline bool EntryIsTheFile(const struct stat& entry) {
  return entry.st_mode != 0 && !S_ISLNK(entry.st_mode);
}

// For a QUENTARO_DRIVES entry ("C=/srv/dos/c") whose value names nothing on
// the host: the message that names the entry, the likely slip and what to
// write instead; "" when the value is there.
std::string MissingDriveSourceAdvice(const std::string& entry);

// Upper-case form of the ASCII letters; other bytes stay as they are.
constexpr char AsciiUpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string AsciiUpper(std::string_view text);

// Equal but for the case of ASCII letters, as DOS compares names.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quentaro::platform
