// DOS drives as host directories, and DOS names as host paths.
//
// A DOS name is taken apart into components lexically first ("." dropped,
// ".." taking one component off but never the drive root), so no DOS text can
// climb out of its drive. Only then are the components looked up on the host,
// one directory at a time. A name with lower-case letters in it takes its
// exact match first. Otherwise, where several host entries match ignoring
// case, a path found once keeps resolving to the same host file (the full
// paths the program forms are upper case): the entry found before in this
// run wins, then the one on the current directory's path, then an exact
// match, then the first in byte order.
// Symbolic links inside a drive are followed wherever they lead: the user
// made them.
//
// An entry of QUENTARO_DRIVES that names a regular file is an image drive:
// its names are looked up in the image's listings (image_drive), and its
// host paths are those of the copies in the run's staging folder.
#include "platform/host/files/drives.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"
#include "platform/host/files/image/image_drive.h"
#include "platform/host/files/image/image_probe.h"
#include "platform/host/files/image/mtools_runs.h"

namespace quentaro::platform {

namespace {

constexpr int DriveCount = 26;
constexpr std::uint8_t DriveC = 2;

struct Drive {
  bool mapped = false;
  bool image = false;  // a disk image (image_drive); root is then unused
  std::string root;    // canonical host directory without a trailing "/" ("" is "/")
};

std::array<Drive, DriveCount> Drives;
std::uint8_t CurrentDrive = DriveC;
std::uint32_t MappingGeneration = 0;
bool MappedByVariable = false;              // QUENTARO_DRIVES made the map, not the default
std::vector<std::string> CurrentDirectory;  // host names below the current drive's root

// The host entry each DOS path prefix ("C:\\SUB", upper case) resolved to in
// this run, so that the upper-case full path of a file that was found leads
// back to that same file and not to a twin differing in case.
std::map<std::string, std::string> FoundNames;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Components of a path with "." dropped and ".." taking the previous one
// off (never more than there are). DOS names separate with "\" or "/",
// host paths with "/" alone.
std::vector<std::string> SplitComponents(std::string_view path, bool dosSeparators) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !(path[end] == '/' || (dosSeparators && path[end] == '\\'))) {
      ++end;
    }
    std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  return components;
}

std::string HostCurrentDirectory() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  return buffer.data();
}

// An absolute, canonical form of a host path; a path that does not exist
// (a medium not inserted) is normalised by its text alone.
std::string CanonicalHostPath(std::string_view path) {
  std::string absolute(path);
  if (absolute.empty() || absolute.front() != '/') {
    absolute = HostCurrentDirectory() + "/" + absolute;
  }
  if (char* real = realpath(absolute.c_str(), nullptr)) {
    std::string result = real;
    std::free(real);
    return result;
  }
  std::string lexical;
  for (const std::string& component : SplitComponents(absolute, false)) lexical += "/" + component;
  return lexical.empty() ? "/" : lexical;
}

std::string RootForm(const std::string& canonical) {
  return canonical == "/" ? "" : canonical;
}

// Components of hostPath below root, or false when it is not inside root.
bool ComponentsBelow(const std::string& root, const std::string& hostPath,
                     std::vector<std::string>& components) {
  if (hostPath.compare(0, root.size(), root) != 0) return false;
  if (hostPath.size() > root.size() && hostPath[root.size()] != '/') return false;
  components.clear();
  std::size_t start = root.size();
  while (start < hostPath.size()) {
    const std::size_t slash = hostPath.find('/', start + 1);
    const std::size_t end = slash == std::string::npos ? hostPath.size() : slash;
    if (end > start + 1) components.push_back(hostPath.substr(start + 1, end - start - 1));
    start = end;
  }
  return true;
}

// The mapped drive whose root holds hostPath, the deepest root winning; -1
// when there is none.
int DriveHolding(const std::string& hostPath, std::vector<std::string>& components) {
  int best = -1;
  std::vector<std::string> below;
  for (int d = 0; d < DriveCount; ++d) {
    if (!Drives[d].mapped || Drives[d].image || !ComponentsBelow(Drives[d].root, hostPath, below)) {
      continue;
    }
    if (best < 0 || Drives[d].root.size() > Drives[best].root.size()) {
      best = d;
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
    Drive& drive = Drives[letter - 'A'];
    drive = Drive{};
    drive.mapped = true;
    const std::string value(entry.substr(2));
    ImageLocation where;
    std::string probeError;
    if (ProbeImageDrive(value, where, probeError)) {
      if (!probeError.empty()) {
        errorText = "QUENTARO_DRIVES: " + std::string(entry) + ": " + probeError;
        return false;
      }
      if (!MtoolsInstalled()) {
        errorText = "QUENTARO_DRIVES: " + std::string(entry) + " maps drive " + letter +
                    ": to the image " + where.imagePath +
                    ", which is read and written through mtools, and mtools is not installed "
                    "(Debian's package mtools).";
        return false;
      }
      if (ImageHeldByVirtualMachine(where.imagePath)) {
        errorText = std::string("Drive ") + letter + ": is the image " + where.imagePath +
                    ", which a running virtual machine holds (QUENTARO_DRIVES); stop the machine "
                    "and run again.";
        return false;
      }
      drive.image = true;
      // Named in full from here on, as folder drives are (--where, messages).
      where.imagePath = CanonicalHostPath(where.imagePath);
      MapImageDrive(static_cast<std::uint8_t>(letter - 'A'), where);
      continue;
    }
    errorText = MissingDriveSourceAdvice(std::string(entry));
    if (!errorText.empty()) return false;
    drive.root = RootForm(CanonicalHostPath(value));
  }
  return true;
}

// The current directory of a run whose host directory lies on no folder
// drive: QUENTARO_CWD ("C:\UTIL") when it is set, else the root of the
// first image drive. False, with the message, when neither can be had.
bool CurrentDirectoryOnImage(std::string& errorText) {
  const char* named = std::getenv("QUENTARO_CWD");
  if (named != nullptr && *named != '\0') {
    const std::string_view value = named;
    const char letter = AsciiUpperChar(value[0]);
    if (value.size() < 2 || value[1] != ':' || letter < 'A' || letter > 'Z' ||
        !Drives[letter - 'A'].mapped) {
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
    if (Drives[d].mapped && Drives[d].image) {
      CurrentDrive = static_cast<std::uint8_t>(d);
      return true;
    }
  }
  return false;
}

// info receives what lstat found (st_mode 0 when the name is missing).
bool EntryExists(const std::string& directory, const std::string& name, struct stat& info) {
  const std::string path = (directory == "/" ? "" : directory) + "/" + name;
  if (lstat(path.c_str(), &info) == 0) return true;
  info.st_mode = 0;
  return false;
}

// The case-insensitive match for name in directory: the exact name when it
// exists, else the first of the matching names in byte order (so a result
// never depends on the order of the listing); "" when none matches.
std::string MatchInDirectory(const std::string& directory, const std::string& name,
                             struct stat& info) {
  if (EntryExists(directory, name, info)) return name;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return "";
  std::string best;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (SameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best = candidate;
    }
  }
  closedir(listing);
  return best;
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

std::string DosForm(std::uint8_t drive, const std::vector<std::string>& components) {
  std::string text(1, static_cast<char>('A' + drive));
  text += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += AsciiUpper(components[i]);
  }
  return text;
}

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

// The staging path of a name on an image drive.
std::string ImageHostPathOf(std::uint8_t drive, const std::vector<std::string>& components) {
  std::string path = ImageStagingRoot(drive);
  for (const std::string& name : ImageNamesOf(drive, components)) path += "/" + name;
  return path;
}

}  // namespace

// A folder drive's files are the host files: nothing to carry over.
const DriveBackend FolderDriveBackend = {NothingToMakeReady, NothingToMakeReady, nullptr,
                                         FolderAttributes,   LockFolderOfFile,   true,
                                         NothingToExpect};

const DriveBackend& BackendOf(std::uint8_t drive) {
  return drive < DriveCount && Drives[drive].image ? ImageDriveBackend : FolderDriveBackend;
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
  ResetImageDrives();
  CurrentDrive = DriveC;
  CurrentDirectory.clear();
  FoundNames.clear();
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
    Drives[DriveC] = {true, false, RootForm(cwd)};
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
  if (!Drives[parsed.drive].image) return LocalPathOf(dosName);
  // The file's place as mtools names it: "-i IMAGE@@OFFSET" and "::/PATH".
  const std::vector<std::string> names = ImageNamesOf(parsed.drive, parsed.components);
  const ImageLocation& where = ImageLocationOf(parsed.drive);
  std::string address = ImageArguments(where.imagePath, where.offset).back() + "::";
  for (const std::string& name : names) address += "/" + name;
  return names.empty() ? address + "/" : address;
}

std::string LocalPathOf(std::string_view dosName) {
  struct stat entry;
  return HostPathOf(dosName, entry);
}

bool DrivesFetchFiles() {
  return std::any_of(Drives.begin(), Drives.end(),
                     [](const Drive& drive) { return drive.mapped && drive.image; });
}

void ExpectToLookFor(std::string_view fileName) {
  ExpectImageLookups(fileName);
}

void ExpectToRead(std::string_view dosName) {
  const std::string local = LocalPathOf(dosName);
  const std::uint8_t drive = DriveOfDosName(dosName);
  if (!local.empty()) BackendOf(drive).Expect(drive, local);
}

std::string HostPathOf(std::string_view dosName, struct stat& entry) {
  entry.st_mode = 0;
  const DosName parsed = ParseDosName(dosName);
  const Drive& drive = Drives[parsed.drive];
  if (!drive.mapped) return "";
  if (drive.image) return ImageHostPathOf(parsed.drive, parsed.components);
  std::string path = drive.root;
  std::string key = DosForm(parsed.drive, {});
  bool missing = false;  // once a component is missing, nothing below it exists
  bool onCurrent = parsed.drive == CurrentDrive;  // still on the current directory's path
  for (std::size_t i = 0; i < parsed.components.size(); ++i) {
    const std::string& component = parsed.components[i];
    const std::string directory = path.empty() ? "/" : path;
    key += (i > 0 ? "\\" : "") + AsciiUpper(component);
    std::string hostName;
    entry.st_mode = 0;  // what the last lookup found of this component
    if (!missing) {
      const auto found = FoundNames.find(key);
      if (component != AsciiUpper(component) && EntryExists(directory, component, entry)) {
        hostName = component;  // typed in that case: the exact match
      } else if (found != FoundNames.end() && EntryExists(directory, found->second, entry)) {
        hostName = found->second;
      } else if (onCurrent && i < CurrentDirectory.size() &&
                 SameIgnoringCase(CurrentDirectory[i], component) &&
                 EntryExists(directory, CurrentDirectory[i], entry)) {
        hostName = CurrentDirectory[i];
      } else {
        hostName = MatchInDirectory(directory, component, entry);
      }
    }
    if (hostName.empty()) {
      missing = true;
      hostName = AsciiUpper(component);
    } else {
      FoundNames[key] = hostName;
    }
    onCurrent = onCurrent && i < CurrentDirectory.size() && hostName == CurrentDirectory[i];
    path += "/" + hostName;
  }
  return path.empty() ? "/" : path;
}

bool HasHostPath(std::string_view dosName) {
  const std::uint8_t drive = DriveOfDosName(dosName);
  return Drives[drive].mapped && !Drives[drive].image;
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
    if (!Drives[d].mapped) continue;
    if (Drives[d].image) {
      const ImageLocation& where = ImageLocationOf(static_cast<std::uint8_t>(d));
      std::string kind = "FAT" + std::to_string(where.fatBits);
      if (where.partition > 0) kind = "partition " + std::to_string(where.partition) + ", " + kind;
      map.drives.push_back(
          {static_cast<char>('A' + d), "image " + where.imagePath + " (" + kind + ")"});
      continue;
    }
    const std::string& root = Drives[d].root;
    map.drives.push_back({static_cast<char>('A' + d), "folder " + (root.empty() ? "/" : root)});
  }
  return map;
}

}  // namespace quentaro::platform
