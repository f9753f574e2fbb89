// What the host file layer needs from the drive map beyond files.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace quentaro::platform {

// A: to Z:, each mapped or not.
constexpr int DriveCount = 26;

// ---- Drive backends ----------------------------------------------------------

// A file (or folder) of a drive as the file layer works on it, found by
// the drive's backend from a DOS name.
struct DriveFile {
  std::uint8_t drive = 0;          // 0 = A:
  std::vector<std::string> names;  // the components below the root, as the drive names them
  std::string local;               // the host path the file layer works on
};

// What differs between the kinds of drive, as procedure values: a folder
// drive's files are host files, an image drive's files are copies in a
// staging folder that stand for files in a disk image. The drive map knows
// a drive by its letter and its backend alone; the file layer works on host
// paths for both (what the backend's Locate finds) and asks the backend at
// the points where the kinds part.
//
// components are the DOS names below the drive root ("." and ".." already
// taken out), as given. currentPath is what the current directory is below
// the root on this drive: the host names that lead to it on the current
// drive, empty on the others.
struct DriveBackend {
  // ---- The drive map

  // Whether value (of the QUENTARO_DRIVES entry "C=value") names a drive of
  // this kind; if so the drive is mapped to it, or errorText says why it
  // cannot be (entry names the whole entry in it).
  bool (*Map)(std::uint8_t drive, std::string_view entry, const std::string& value,
              std::string& errorText);
  // Forgets every drive of this kind (a new mapping is made).
  void (*Reset)();
  // How --where shows the drive: its kind with its host source
  // ("folder /srv/dos/c").
  std::string (*Description)(std::uint8_t drive);
  // The components of the host directory below the drive's root and the
  // length of that root (the deepest root holds a directory), or -1 when the
  // drive holds no host directories or not this one.
  int (*HostDirectoryBelow)(std::uint8_t drive, const std::string& hostDirectory,
                            std::vector<std::string>& components);

  // ---- Names

  // Finds the file in file.drive at components: its names, and the host
  // path the file layer works on (the file itself, or its copy). entry
  // receives what the lookup of the last component found (see LocateFile
  // below).
  void (*Locate)(const std::vector<std::string>& components,
                 const std::vector<std::string>& currentPath, DriveFile& file, struct stat& entry);
  // The file's place as other host programs reach it (files.h HostPathOf).
  std::string (*HostPath)(std::uint8_t drive, const std::vector<std::string>& components,
                          const std::vector<std::string>& currentPath);
  // Whether that place is a host file of its own (files.h HasHostPath).
  bool hostFiles = true;
  // Whether the drive fetches its files from elsewhere (files.h DrivesFetchFiles).
  bool fetchesFiles = false;

  // ---- Files, as Locate found them

  // Before the regular file is opened at its local path: makes it ready (an
  // image drive fetches its copy). Returns 0 or the result code.
  std::uint16_t (*ReadyForReading)(const DriveFile& file);
  // Before the file is created: 0 when it may be, else the result code (an
  // image that may not be written is a write-protected disk).
  std::uint16_t (*ReadyForWriting)(const DriveFile& file);
  // After the complete new file was moved into place at its local path:
  // carries it onto the drive (an image drive writes it into the image);
  // nullptr where the host file is the drive's file.
  std::uint16_t (*CarryOver)(const DriveFile& file);
  // Attributes of the entry; entry is what its lookup found. False with the
  // result code in code when there is none.
  bool (*Attributes)(const DriveFile& file, const struct stat& entry, std::uint8_t& attributes,
                     std::uint16_t& code);
  // Takes the run lock for the data file dosName where the kind keeps it
  // (with LockOpenHandle).
  void (*Lock)(const DriveFile& file, std::string_view dosName, LockWaitNotice onWait);
  // Whether a replacement's copy is synced before it is moved into place
  // (a staging copy is not the drive's file: the image gets it afterwards).
  bool syncCopies = true;
  // The run will read the file (ExpectToRead); a drive that fetches its
  // files fetches it with the others it was told of.
  void (*Expect)(const DriveFile& file);
  // The run will look for files of this name on the kind's drives
  // (ExpectToLookFor); a kind that lists its directories through another
  // program lists each for these names alone at first.
  void (*ExpectLookups)(std::string_view name);
  // Puts what was written on the kind's drives onto their disks (before the
  // run lock goes).
  void (*SyncWrites)();
  // Removes what the kind keeps on the host for its drives' files (at
  // every end of the program).
  void (*DiscardCopies)();
};

inline std::uint16_t NothingToMakeReady(const DriveFile&) {
  return 0;
}

inline void NothingToExpect(const DriveFile&) {}

inline void NothingToDo() {}

inline void NoLookupsToExpect(std::string_view) {}

// The backend of a drive (0 = A:); an unmapped drive has the folder's.
const DriveBackend& BackendOf(std::uint8_t drive);

// Every kind's SyncWrites and DiscardCopies.
void SyncDriveWrites();
void DiscardDriveCopies();

// The drive (0 = A:) a DOS name refers to: its own "X:" prefix, else the
// current drive.
std::uint8_t DriveOfDosName(std::string_view dosName);

// A file-size limit must give EFBIG (result 101), not end the process.
void IgnoreFileSizeSignal();

// Counts the drive mappings made (one for each InitDrives): what was worked
// out from a mapping holds until the number changes.
std::uint32_t DriveMappingGeneration();

// The file a DOS name leads to, as its drive's backend finds it: its local
// path is the host path the file layer works on (on a folder drive the file
// itself, what HostPathOf gives; on an image drive its copy in the run's
// staging folder; "" when the drive is not mapped). entry receives what the
// lookup of the last component found: its lstat information, or st_mode 0
// where it was not looked at (missing, or matched through a folder
// listing). A caller that needs the file's own information can use entry
// where it is not a symbolic link instead of asking again.
DriveFile LocateFile(std::string_view dosName, struct stat& entry);

// The DOS path of components on drive, in upper case ("C:\UTIL\KELMAR.DAT").
std::string DosForm(std::uint8_t drive, const std::vector<std::string>& components);

// Whether entry, from LocateFile, already tells what stat would.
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
