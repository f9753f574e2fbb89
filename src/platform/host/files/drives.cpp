// The drive map: DOS drive letters to the backends of their kinds, and DOS names to host paths.
//
// A DOS name is taken apart into components lexically first ("." dropped,
// ".." taking one component off but never the drive root), so no DOS text can
// climb out of its drive. Only then are the components looked up on the host,
// one directory at a time, by the drive's backend.
//
// Each mapped drive has a backend, one per kind of drive (folder/, image/),
// which looks its names up and keeps its files; this map knows only the
// letters, the current drive and directory, and which backend each letter
// has.
#include "platform/host/files/drives.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/folder/folder_drive.h"
#include "platform/host/files/image/image_drive.h"

namespace quentaro::platform {

namespace {

constexpr std::uint8_t DriveC = 2;

// The kinds of drive a QUENTARO_DRIVES value can name, asked in this
// order: the first whose Map takes the value has the drive. A folder takes
// whatever no other kind does.
const DriveBackend* const DriveKinds[] = {&ImageDriveBackend, &FolderDriveBackend};

struct Drive {
  const DriveBackend* backend = nullptr;  // nullptr: not mapped
};

std::array<Drive, DriveCount> Drives;
std::uint8_t CurrentDrive = DriveC;
std::uint32_t MappingGeneration = 0;
bool MappedByVariable = false;              // QUENTARO_DRIVES made the map, not the default
std::vector<std::string> CurrentDirectory;  // host names below the current drive's root

bool Mapped(std::uint8_t drive) {
  return drive < DriveCount && Drives[drive].backend != nullptr;
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The mapped drive whose root holds hostPath, the deepest root winning; -1
// when there is none.
int DriveHolding(const std::string& hostPath, std::vector<std::string>& components) {
  int best = -1;
  int bestDepth = -1;
  std::vector<std::string> below;
  for (int d = 0; d < DriveCount; ++d) {
    const auto drive = static_cast<std::uint8_t>(d);
    if (!Mapped(drive)) continue;
    const int depth = Drives[d].backend->HostDirectoryBelow(drive, hostPath, below);
    if (depth >= 0 && (best < 0 || depth > bestDepth)) {
      best = d;
      bestDepth = depth;
      components = below;
    }
  }
  return best;
}

bool MapDrivesFromVariable(std::string_view mapping, std::string& errorText) {
  std::size_t start = 0;
  while (start <= mapping.size()) {
    std::size_t end = mapping.find(';', start);
    if (end == std::string_view::npos) end = mapping.size();
    const std::string_view entry = mapping.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const char letter = AsciiUpperChar(entry[0]);
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=') {
      errorText = "QUENTARO_DRIVES: \"" + std::string(entry) +
                  "\" is not of the form LETTER=DIRECTORY or LETTER=IMAGE[:PARTITION] (for "
                  "example C=/srv/dos/c or C=/vm/dos.img:1).";
      return false;
    }
    const auto drive = static_cast<std::uint8_t>(letter - 'A');
    Drives[drive] = Drive{};
    const std::string value(entry.substr(2));
    std::string refused;
    for (const DriveBackend* kind : DriveKinds) {
      if (!kind->Map(drive, entry, value, refused)) continue;
      if (!refused.empty()) {
        errorText = refused;
        return false;
      }
      Drives[drive].backend = kind;
      break;
    }
  }
  return true;
}

// The current directory of a run whose host directory lies on no drive:
// QUENTARO_CWD ("C:\UTIL") when it is set, else the root of the first drive
// whose files are not host files (an image). False, with the message, when
// neither can be had.
bool CurrentDirectoryOnImage(std::string& errorText) {
  const char* named = std::getenv("QUENTARO_CWD");
  if (named != nullptr && *named != '\0') {
    const std::string_view value = named;
    const char letter = AsciiUpperChar(value[0]);
    if (value.size() < 2 || value[1] != ':' || letter < 'A' || letter > 'Z' ||
        !Mapped(static_cast<std::uint8_t>(letter - 'A'))) {
      errorText = "QUENTARO_CWD: \"" + std::string(value) +
                  "\" does not name a directory on a drive that QUENTARO_DRIVES maps "
                  "(for example C:\\UTIL).";
      return false;
    }
    CurrentDrive = static_cast<std::uint8_t>(letter - 'A');
    CurrentDirectory = SplitComponents(value.substr(2), true);
    for (std::string& component : CurrentDirectory) component = AsciiUpper(component);
    std::uint8_t attributes = 0;
    if (!CurrentDirectory.empty() &&
        (!GetFileAttributes(std::string(1, letter) + ":\\" + AsciiUpper(value.substr(2)),
                            attributes) ||
         (attributes & AttrDirectory) == 0)) {
      FetchIoResult();
      errorText =
          "QUENTARO_CWD: " + std::string(value) + " is not a directory on drive " + letter + ":.";
      CurrentDirectory.clear();
      return false;
    }
    return true;
  }
  for (int d = 0; d < DriveCount; ++d) {
    if (Mapped(static_cast<std::uint8_t>(d)) && !Drives[d].backend->hostFiles) {
      CurrentDrive = static_cast<std::uint8_t>(d);
      return true;
    }
  }
  return false;
}

struct DosName {
  std::uint8_t drive = DriveC;
  std::vector<std::string> components;  // below the drive root, as given
};

DosName ParseDosName(std::string_view dosName) {
  DosName parsed;
  parsed.drive = DriveOfDosName(dosName);
  std::string_view rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::string full;
  if (rest.empty() || !IsSeparator(rest.front())) {
    // Relative: the drive's current directory (the root on other drives).
    if (parsed.drive == CurrentDrive) {
      for (const std::string& component : CurrentDirectory) full += component + "\\";
    }
  }
  full += rest;
  parsed.components = SplitComponents(full, true);
  return parsed;
}

// What the current directory is below the root of drive (see DriveBackend).
const std::vector<std::string>& CurrentPathOn(std::uint8_t drive) {
  static const std::vector<std::string> none;
  return drive == CurrentDrive ? CurrentDirectory : none;
}

}  // namespace

std::string DosForm(std::uint8_t drive, const std::vector<std::string>& components) {
  std::string text(1, static_cast<char>('A' + drive));
  text += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += AsciiUpper(components[i]);
  }
  return text;
}

const DriveBackend& BackendOf(std::uint8_t drive) {
  return Mapped(drive) ? *Drives[drive].backend : FolderDriveBackend;
}

void SyncDriveWrites() {
  for (const DriveBackend* kind : DriveKinds) kind->SyncWrites();
}

void DiscardDriveCopies() {
  for (const DriveBackend* kind : DriveKinds) kind->DiscardCopies();
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpperChar(a[i]) != AsciiUpperChar(b[i])) return false;
  }
  return true;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpperChar(c);
  return upper;
}

void IgnoreFileSizeSignal() {
  static bool done = false;
  if (done) return;
  done = true;
  signal(SIGXFSZ, SIG_IGN);
}

std::uint8_t DriveOfDosName(std::string_view dosName) {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    const char letter = AsciiUpperChar(dosName[0]);
    if (letter >= 'A' && letter <= 'Z') return static_cast<std::uint8_t>(letter - 'A');
  }
  return CurrentDrive;
}

std::uint32_t DriveMappingGeneration() {
  return MappingGeneration;
}

bool InitDrives(std::string& errorText) {
  IgnoreFileSizeSignal();
  ++MappingGeneration;
  Drives = {};
  for (const DriveBackend* kind : DriveKinds) kind->Reset();
  CurrentDrive = DriveC;
  CurrentDirectory.clear();
  MappedByVariable = false;

  const std::string cwd = HostCurrentDirectory();
  const char* mapping = std::getenv("QUENTARO_DRIVES");
  if (mapping == nullptr || *mapping == '\0') {
    if (cwd.empty()) {
      errorText =
          "The host's current directory cannot be read, so it cannot be drive C: "
          "(set QUENTARO_DRIVES to map the drives).";
      return false;
    }
    Drives[DriveC].backend = &FolderDriveBackend;
    MapFolderDrive(DriveC, cwd);
    return true;
  }
  MappedByVariable = true;
  if (!MapDrivesFromVariable(mapping, errorText)) return false;

  const int drive = cwd.empty() ? -1 : DriveHolding(cwd, CurrentDirectory);
  if (drive < 0) {
    CurrentDirectory.clear();
    errorText.clear();
    if (CurrentDirectoryOnImage(errorText)) return true;
    if (errorText.empty()) {
      errorText = "The current directory " + (cwd.empty() ? std::string("(unreadable)") : cwd) +
                  " is on none of the drives that QUENTARO_DRIVES maps (" + mapping + ").";
    }
    return false;
  }
  CurrentDrive = static_cast<std::uint8_t>(drive);
  return true;
}

std::string CurrentDosDirectory() {
  return DosForm(CurrentDrive, CurrentDirectory);
}

std::string HostPathOf(std::string_view dosName) {
  const DosName parsed = ParseDosName(dosName);
  if (!Mapped(parsed.drive)) return "";
  return Drives[parsed.drive].backend->HostPath(parsed.drive, parsed.components,
                                                CurrentPathOn(parsed.drive));
}

bool DrivesFetchFiles() {
  return std::any_of(Drives.begin(), Drives.end(), [](const Drive& drive) {
    return drive.backend != nullptr && drive.backend->fetchesFiles;
  });
}

void ExpectToLookFor(std::string_view fileName) {
  for (const DriveBackend* kind : DriveKinds) kind->ExpectLookups(fileName);
}

void ExpectToRead(std::string_view dosName) {
  struct stat entry;
  const DriveFile file = LocateFile(dosName, entry);
  if (!file.local.empty()) BackendOf(file.drive).Expect(file);
}

DriveFile LocateFile(std::string_view dosName, struct stat& entry) {
  entry.st_mode = 0;
  const DosName parsed = ParseDosName(dosName);
  DriveFile file;
  file.drive = parsed.drive;
  if (Mapped(parsed.drive)) {
    Drives[parsed.drive].backend->Locate(parsed.components, CurrentPathOn(parsed.drive), file,
                                         entry);
  }
  return file;
}

bool HasHostPath(std::string_view dosName) {
  const std::uint8_t drive = DriveOfDosName(dosName);
  return Mapped(drive) && Drives[drive].backend->hostFiles;
}

std::string FullDosPath(std::string_view dosName) {
  const DosName parsed = ParseDosName(dosName);
  return DosForm(parsed.drive, parsed.components);
}

std::string DosPathOfHostDirectory(std::string_view hostDirectory) {
  if (hostDirectory.empty()) return "";
  std::vector<std::string> components;
  const int drive = DriveHolding(CanonicalHostPath(hostDirectory), components);
  if (drive < 0) return "";
  return DosForm(static_cast<std::uint8_t>(drive), components);
}

DriveMap CurrentDriveMap() {
  DriveMap map;
  map.origin = MappedByVariable ? "QUENTARO_DRIVES" : "the default: C: is the current directory";
  for (int d = 0; d < DriveCount; ++d) {
    const auto drive = static_cast<std::uint8_t>(d);
    if (Mapped(drive)) {
      map.drives.push_back({static_cast<char>('A' + d), Drives[d].backend->Description(drive)});
    }
  }
  return map;
}

}  // namespace quentaro::platform
