// The folder drive backend: DOS names looked up in a host directory, one
// component at a time.
//
// A name with lower-case letters in it takes its exact match first.
// Otherwise, where several host entries match ignoring case, a path found
// once keeps resolving to the same host file (the full paths the program
// forms are upper case): the entry found before in this run wins, then the
// one on the current directory's path, then an exact match, then the first
// in byte order. Symbolic links inside a drive are followed wherever they
// lead: the user made them.
#include "platform/host/files/folder/folder_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

// Each folder drive's canonical host directory without a trailing "/" ("" is "/").
std::array<std::string, DriveCount> Roots;

// The host entry each DOS path prefix ("C:\\SUB", upper case) resolved to in
// this run, so that the upper-case full path of a file that was found leads
// back to that same file and not to a twin differing in case.
std::map<std::string, std::string> FoundNames;

std::string RootForm(const std::string& canonical) {
  return canonical == "/" ? "" : canonical;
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

bool MapFolder(std::uint8_t drive, std::string_view entry, const std::string& value,
               std::string& errorText) {
  Roots[drive].clear();
  errorText = MissingDriveSourceAdvice(std::string(entry));
  if (errorText.empty()) Roots[drive] = RootForm(CanonicalHostPath(value));
  return true;  // whatever is no other kind is a folder, or the advice for one
}

void ResetFolders() {
  Roots = {};
  FoundNames.clear();
}

std::string FolderDescription(std::uint8_t drive) {
  return "folder " + (Roots[drive].empty() ? "/" : Roots[drive]);
}

int FolderHolding(std::uint8_t drive, const std::string& hostDirectory,
                  std::vector<std::string>& components) {
  if (!ComponentsBelow(Roots[drive], hostDirectory, components)) return -1;
  return static_cast<int>(Roots[drive].size());
}

void LocateInFolder(const std::vector<std::string>& components,
                    const std::vector<std::string>& currentPath, DriveFile& file,
                    struct stat& entry) {
  const std::uint8_t drive = file.drive;
  std::string path = Roots[drive];
  std::string key = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  bool missing = false;   // once a component is missing, nothing below it exists
  bool onCurrent = true;  // still on the current directory's path
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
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
      } else if (onCurrent && i < currentPath.size() &&
                 SameIgnoringCase(currentPath[i], component) &&
                 EntryExists(directory, currentPath[i], entry)) {
        hostName = currentPath[i];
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
    onCurrent = onCurrent && i < currentPath.size() && hostName == currentPath[i];
    path += "/" + hostName;
    file.names.push_back(hostName);
  }
  file.local = path.empty() ? "/" : path;
}

// The file is a host file: its place is the one the file layer works on.
std::string FolderHostPath(std::uint8_t drive, const std::vector<std::string>& components,
                           const std::vector<std::string>& currentPath) {
  struct stat entry;
  DriveFile file;
  file.drive = drive;
  LocateInFolder(components, currentPath, file, entry);
  return file.local;
}

bool FolderAttributes(const DriveFile& file, const struct stat& entry, std::uint8_t& attributes,
                      std::uint16_t& code) {
  const std::uint8_t drive = file.drive;
  const std::string& host = file.local;
  struct stat info = entry;
  if (!EntryIsTheFile(info) &&
      WithDeviceRetry(
          drive, [&] { return static_cast<long>(stat(host.c_str(), &info)); },
          [&host](int error) { return NameErrorCode(error, host); }, code) < 0) {
    return false;
  }
  attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= AttrDirectory;
  if (BaseNameOf(host).starts_with('.')) attributes |= AttrHidden;
  if (!WritableByUser(info)) attributes |= AttrReadOnly;
  code = 0;
  return true;
}

// A descriptor of the regular file named in file's folder, for its lock only:
// opened without waiting (a pipe put there meanwhile) and for writing where
// it may not be read; -1 when neither can be had.
int OpenForLock(const FolderEntry& file) {
  constexpr int Flags = O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int handle = openat(file.folder, file.name.c_str(), O_RDONLY | Flags);
  if (handle < 0 && errno == EACCES)
    handle = openat(file.folder, file.name.c_str(), O_WRONLY | Flags);
  struct stat info;
  if (handle >= 0 && (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(handle);
    handle = -1;
  }
  return handle;
}

// The lock on the folder that really holds the data file, found after the
// links to it are followed, so that runs that reach one file through links
// in different folders take one lock. The file itself would not do: it may
// not exist yet, and every save replaces it by a new file, so a run waiting
// on the old one would get a lock nobody else asks for.
//
// A file with several hard links is one file under names in several
// folders: its own lock is taken too, after its folder's. A name is
// replaced only by a run that holds its folder's lock, so the file that a
// run waits for under its name is still the one there when the wait ends (a
// save through another name gives that name a new file and leaves this one
// as it was).
void LockFolderOfFile(const DriveFile& name, std::string_view dosName, LockWaitNotice onWait) {
  const std::uint8_t drive = name.drive;
  const std::string& host = name.local;
  // The file the name leads to; a name whose links lead into no folder at
  // all keeps the folder that holds the name.
  FolderEntry file;
  if (OpenReplacementTarget(drive, host, file) != 0 && OpenFolderEntry(AT_FDCWD, host, file) != 0) {
    return;
  }
  LockRequest request{dosName, onWait};
  LockOpenHandle(openat(file.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), request);
  struct stat info;
  if (fstatat(file.folder, file.name.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode) &&
      info.st_nlink > 1) {
    LockOpenHandle(OpenForLock(file), request);
  }
  CloseFolderEntry(file);
}

}  // namespace

// A folder drive's files are the host files: nothing to fetch, carry over
// or discard.
const DriveBackend FolderDriveBackend = {
    .Map = MapFolder,
    .Reset = ResetFolders,
    .Description = FolderDescription,
    .HostDirectoryBelow = FolderHolding,
    .Locate = LocateInFolder,
    .HostPath = FolderHostPath,
    .hostFiles = true,
    .fetchesFiles = false,
    .ReadyForReading = NothingToMakeReady,
    .ReadyForWriting = NothingToMakeReady,
    .CarryOver = nullptr,
    .Attributes = FolderAttributes,
    .Lock = LockFolderOfFile,
    .syncCopies = true,
    .Expect = NothingToExpect,
    .ExpectLookups = NoLookupsToExpect,
    .SyncWrites = NothingToDo,
    .DiscardCopies = NothingToDo,
};

void MapFolderDrive(std::uint8_t drive, const std::string& root) {
  Roots[drive] = RootForm(root);
}

}  // namespace quentaro::platform
