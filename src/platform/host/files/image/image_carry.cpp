// The carry of a written file into the image. A file written on an image
// drive is complete in the staging folder before the image sees it; it is
// then copied into its directory in the image under a temporary name
// ("~Qnnnnnn.TMP") and moved over the old file with "mmove -o", so that a
// run killed at any moment leaves the file whole, old or new (a leftover
// temporary file is removed by the next replacement in that directory). The
// copy goes in with "mcopy -m": the file's DOS date and time are those of its
// host copy, which the file layer has stamped. The move is started beside the
// copy and held back until the copy is in the image and the image synced (a
// gated run, see mtools_runs.h).
//
// Before a file goes into an image, write_check makes sure that the image
// can take it: its file system sound (checked once, again after another
// run changed it) and room on the host for a sparse image's holes.
#include "platform/host/files/image/image_carry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_listing.h"
#include "platform/host/files/image/image_staging.h"
#include "platform/host/files/image/image_state.h"
#include "platform/host/files/image/mtools_runs.h"
#include "platform/host/files/image/write_check.h"

namespace quentaro::platform {

namespace {

// Beside a copy that is being written again: the copy as the image holds it.
constexpr const char* PreviousSuffix = ".previous";

// Retries a failed mtools step while the critical-error handler asks for it
// (general failure, 12, or not ready, 2, at the time limit). Returns whether
// it succeeded.
bool RunWithRetry(std::uint8_t drive, std::vector<MtoolsRun>& runs, std::uint16_t& code) {
  for (;;) {
    if (RunMtools(runs)) {
      code = 0;
      return true;
    }
    const int device = DeviceErrorOf(runs);
    if (!RetryAfterDeviceError(drive, device)) {
      code = DeviceErrorResult(device);
      return false;
    }
  }
}

// Write permission on the image file, as a write-protected disk when it has
// none (the critical-error handler may have it tried again).
std::uint16_t ImageWritable(std::uint8_t drive) {
  const std::string& imagePath = ImageDriveOf(drive).where.imagePath;
  for (;;) {
    struct stat info;
    const bool present = stat(imagePath.c_str(), &info) == 0;
    if (present && WritableByUser(info) && access(imagePath.c_str(), W_OK) == 0) return 0;
    // The host's reason goes beside the DOS words: the permission bits, or
    // what access found (a file system mounted read-only).
    NoteHostCause(imagePath, !present ? errno : !WritableByUser(info) ? EACCES : errno, true);
    const int device = present ? WriteProtected : DriveNotReady;
    if (!RetryAfterDeviceError(drive, device)) {
      return DeviceErrorResult(device);
    }
  }
}

bool IsTemporaryName(const std::string& name) {
  if (name.size() != 12 || !name.starts_with("~Q") || !name.ends_with(".TMP")) return false;
  for (std::size_t i = 2; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::string NewTemporaryName(const Directory& directory) {
  static unsigned counter = 0;
  for (;;) {
    const unsigned number = (static_cast<unsigned>(getpid()) * 31u + counter++) % 1000000u;
    char name[16];
    std::snprintf(name, sizeof name, "~Q%06u.TMP", number);
    bool taken = false;
    for (const ImageEntry& entry : directory.entries) taken = taken || entry.shortName == name;
    if (!taken) return name;
  }
}

// Whether the new file at hostPath is what the image holds already: the
// same bytes, the same time, and an entry that a write would leave as it is
// (the archive bit set, no long name to lose).
bool AlreadyInTheImage(const std::string& hostPath, const ImageEntry& entry) {
  const std::string previous = hostPath + PreviousSuffix;
  struct stat old, now;
  const bool comparable = (entry.attributes & AttrArchive) != 0 && entry.longName.empty() &&
                          stat(previous.c_str(), &old) == 0 && stat(hostPath.c_str(), &now) == 0 &&
                          old.st_size == now.st_size && old.st_mtim.tv_sec == now.st_mtim.tv_sec &&
                          old.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
  bool same = comparable && old.st_ino != now.st_ino;
  if (same) {
    std::ifstream a(previous, std::ios::binary), b(hostPath, std::ios::binary);
    same = std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
  }
  return same;
}

// What the image holds under the name of a file that is carried into it.
struct OldEntry {
  std::uint8_t kept = 0;  // hidden and system stay as they were
  // The file keeps its name as mtools shows it (a lower-case short name
  // stays lower case); a long name goes, as when DOS itself replaces a file.
  std::string targetName;
  std::vector<std::string> leftovers;  // temporary files a killed run left in the directory
  bool unchanged = false;              // the new file is what the image holds already
};

// Reads the directory's entry of name, and its leftovers; the copy of the
// file as the image held it (beside hostPath) goes.
OldEntry ReadOldEntry(const Directory& listing, const std::string& name,
                      const std::string& hostPath) {
  OldEntry old;
  old.targetName = name;
  for (const ImageEntry& entry : listing.entries) {
    if (entry.shortName == name) {
      old.kept = entry.attributes & (AttrHidden | AttrSystem);
      if (entry.longName.empty()) old.targetName = entry.shownName;
      old.unchanged = AlreadyInTheImage(hostPath, entry);
    }
    if (IsTemporaryName(entry.shortName)) old.leftovers.push_back(entry.shortName);
  }
  unlink((hostPath + PreviousSuffix).c_str());
  return old;
}

// mmove gives the file the case of the moved entry's name: the temporary
// name is written in the case of the target's name and of its extension.
std::string TemporaryNameFor(const Directory& listing, const std::string& targetName) {
  std::string temporaryName = NewTemporaryName(listing);
  const std::size_t dot = targetName.find('.');
  auto hasLower = [](std::string_view part) {
    return part.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
  };
  if (hasLower(std::string_view(targetName).substr(0, dot))) temporaryName[1] = 'q';
  if (dot != std::string::npos && hasLower(std::string_view(targetName).substr(dot))) {
    temporaryName.replace(temporaryName.size() - 3, 3, "tmp");
  }
  return temporaryName;
}

void RemoveLeftovers(std::uint8_t drive, const std::vector<std::string>& folder,
                     const std::vector<std::string>& leftovers) {
  if (leftovers.empty()) return;
  MtoolsRun removal;
  removal.arguments = Command(drive, {"mdel"}, {});
  for (const std::string& name : leftovers) {
    std::vector<std::string> path = folder;
    path.push_back(name);
    removal.arguments.push_back(ImagePath(path));
  }
  RunMtools(removal);
}

// The move of the temporary file over the old one, started before the copy.
struct GatedMove {
  MtoolsRun early;
  bool gated = false;
};

// The move starts beside the copy, gated: it touches the image only once
// the copy has succeeded and the image is synced, but its start-up is
// done by then.
void StartGatedMove(const ImageDrive& image, const std::vector<std::string>& temporary,
                    const std::vector<std::string>& target, GatedMove& move) {
  move.early.arguments = {"mmove", "-o", GatedDrivePath(temporary), GatedDrivePath(target)};
  move.gated = GatedDriveCanName(image.where.imagePath) && StartGatedMtools(move.early);
}

// Copies the host copy into the image under the temporary name, tried again
// at the critical-error handler's word. Returns 0 or the result code.
std::uint16_t CopyUnderTemporaryName(std::uint8_t drive, const std::string& hostPath,
                                     const std::vector<std::string>& temporary, GatedMove& move) {
  std::vector<MtoolsRun> copy(1);
  copy[0].arguments = Command(drive, {"mcopy", "-m", "-o"}, {hostPath, ImagePath(temporary)});
  for (;;) {
    if (RunMtools(copy)) return 0;
    // The gated move goes first, before anything that can wait (a clean-up
    // at its time limit, the critical-error handler's question): it would
    // wait for a copy that is not there. A copy tried again is moved
    // without a gate.
    if (move.gated) CancelGatedMtools(move.early);
    move.gated = false;
    // What a failed copy left under the temporary name goes; the old file
    // was never touched.
    // mtools's own words: its messages also name the image, whose name
    // may hold "full". A directory without a free entry (a full root of
    // FAT12 or FAT16) is a full disk to DOS as well.
    const bool full =
        Mentions(copy[0].output, "Disk full") || Mentions(copy[0].output, "No directory slots");
    const int device = DeviceErrorOf(copy);
    MtoolsRun removal;
    removal.arguments = Command(drive, {"mdel"}, {ImagePath(temporary)});
    RunMtools(removal);
    const bool retry = !full && RetryAfterDeviceError(drive, device);
    if (!retry) return full ? DiskFull : DeviceErrorResult(device);
  }
}

// Moves the temporary file over the old one, once the copy is synced.
// Returns 0 or the result code.
std::uint16_t MoveOverTheOldFile(std::uint8_t drive, const std::vector<std::string>& temporary,
                                 const std::vector<std::string>& target, GatedMove& gatedMove) {
  ImageDrive& image = ImageDriveOf(drive);
  // The new file's clusters reach the disk before the move that makes them
  // the file's (the move itself is synced with the next file's copy or at
  // the end of the run).
  SyncImageFile(image);
  std::vector<MtoolsRun> move(1);
  move[0].arguments = Command(drive, {"mmove", "-o"}, {ImagePath(temporary), ImagePath(target)});
  const bool gated = gatedMove.gated;
  const bool moved =
      gated && ReleaseGatedMtools(gatedMove.early, image.where.imagePath, image.where.offset);
  // A gated move that failed is tried again as any failed step is: when the
  // critical-error handler asks for it.
  const int device = DeviceErrorOf(gatedMove.early);
  const bool givenUp = !moved && gated && !RetryAfterDeviceError(drive, device);
  std::uint16_t code = 0;
  if (givenUp) code = DeviceErrorResult(device);
  if (!moved && (givenUp || !RunWithRetry(drive, move, code))) return code;
  return 0;
}

// The hidden and system attributes the old file had; the move gave the file
// the temporary file's.
void KeepHiddenAndSystem(std::uint8_t drive, const std::vector<std::string>& components,
                         std::uint8_t kept) {
  if (kept == 0) return;
  std::vector<MtoolsRun> attributes(1);
  attributes[0].arguments = Command(drive, {"mattrib"}, {});
  if ((kept & AttrHidden) != 0) attributes[0].arguments.push_back("+h");
  if ((kept & AttrSystem) != 0) attributes[0].arguments.push_back("+s");
  attributes[0].arguments.push_back(ImagePath(components));
  std::uint16_t code = 0;
  RunWithRetry(drive, attributes, code);
}

// The image holds what the host copy holds; the listing learns of it.
void RecordTheWrittenFile(ImageDrive& image, const std::vector<std::string>& components,
                          const OldEntry& old, const std::string& hostPath) {
  image.unsynced = true;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  Directory& directory = image.directories[DosKey(folder)];
  std::erase_if(directory.entries, [&](const ImageEntry& entry) {
    return IsTemporaryName(entry.shortName) || entry.shortName == components.back();
  });
  ImageEntry written;
  written.shortName = components.back();
  written.shownName = old.targetName;
  written.attributes = static_cast<std::uint8_t>(AttrArchive | old.kept);
  struct stat info;
  if (stat(hostPath.c_str(), &info) == 0) written.size = static_cast<std::uint64_t>(info.st_size);
  directory.entries.push_back(written);
  image.fetched.insert(DosKey(components));
  RecordStamp(image);
}

std::uint16_t CarryIntoImage(const DriveFile& file) {
  const std::uint8_t drive = file.drive;
  const std::string& hostPath = file.local;
  const std::vector<std::string>& components = file.names;
  ImageDrive& image = ImageDriveOf(drive);
  if (components.empty()) return AccessDenied;
  const std::vector<std::string> folder(components.begin(), components.end() - 1);
  const Directory* listing = ListingOf(drive, folder, components.back());
  if (listing == nullptr) return DeviceErrorResult(GeneralFailure);
  if (!listing->exists) return PathNotFound;
  const OldEntry old = ReadOldEntry(*listing, components.back(), hostPath);
  // Written as it was: the image already holds every byte, the time and
  // the entry a write would give it, so it is left alone.
  if (old.unchanged) return 0;
  const std::uint16_t refused =
      ImageReadyForChange(drive, image.where, image.checked, hostPath, components);
  if (refused != 0) return refused;
  std::vector<std::string> temporary = folder;
  temporary.push_back(TemporaryNameFor(*listing, old.targetName));
  RemoveLeftovers(drive, folder, old.leftovers);
  std::vector<std::string> target = folder;
  target.push_back(old.targetName);
  GatedMove move;
  StartGatedMove(image, temporary, target, move);
  std::uint16_t code = CopyUnderTemporaryName(drive, hostPath, temporary, move);
  if (code == 0) code = MoveOverTheOldFile(drive, temporary, target, move);
  if (code != 0) {
    image.directories.erase(DosKey(folder));  // listed again when next needed
    return code;
  }
  KeepHiddenAndSystem(drive, components, old.kept);
  RecordTheWrittenFile(image, components, old, hostPath);
  return 0;
}

}  // namespace

std::uint16_t ImageReadyForWriting(const DriveFile& file) {
  const std::uint8_t drive = file.drive;
  const std::string& hostPath = file.local;
  const std::vector<std::string>& components = file.names;
  if (components.empty()) return AccessDenied;
  std::uint16_t code = 0;
  const ImageEntry* target = EntryAt(drive, components, code);
  if (target == nullptr && code != FileNotFound) return code;
  if (target != nullptr &&
      (target->attributes & (AttrDirectory | AttrVolumeLabel | AttrReadOnly)) != 0) {
    return AccessDenied;
  }
  code = ImageWritable(drive);
  if (code != 0) return code;
  const std::string parent = ParentOf(hostPath);
  if (!MakeFolders(parent)) return AccessDenied;
  // The copy of the file as the image holds it moves aside, so that a file
  // written again as it was need not go into the image. Moved, not linked:
  // the new copy then takes a free name, and the host's file system has no
  // old file to replace (ext4 starts writing a file out when it is renamed
  // over another, and removing it at the end of the run then waits for
  // that). A copy that is needed again before the new one is complete is
  // fetched again.
  const std::string previous = hostPath + PreviousSuffix;
  unlink(previous.c_str());
  if (target != nullptr && ImageDriveOf(drive).fetched.contains(DosKey(components))) {
    rename(hostPath.c_str(), previous.c_str());
  }
  return 0;
}

// A file that did not go into the image leaves no copy behind: the staging
// copy holds the bytes the image refused, and the file is fetched again as
// the image holds it when it is next opened.
std::uint16_t ImageCarryOver(const DriveFile& file) {
  const std::uint16_t code = CarryIntoImage(file);
  if (code != 0) {
    ImageDriveOf(file.drive).fetched.erase(DosKey(file.names));
    unlink(file.local.c_str());
  }
  return code;
}

}  // namespace quentaro::platform
