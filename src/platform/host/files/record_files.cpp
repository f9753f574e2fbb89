// The program's own data files on the host. The help file is looked for in
// the DOS current directory first, so a user's own copy wins; then where the
// build (build/share/quentaro beside build/quentaro) or an installation
// (PREFIX/share/quentaro beside PREFIX/bin) put it, found from the
// program's own path, or the installation's data folder where that path
// cannot be had.
#include "platform/record_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

std::string StartedAs;  // argv[0]

// The folder of an existing file, with its links resolved; "" when none.
std::string RealFolderOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  const std::string resolved = real;
  std::free(real);
  const std::size_t slash = resolved.rfind('/');
  return slash == std::string::npos ? std::string() : resolved.substr(0, slash);
}

// The program's folder: as the system names the running program, or
// without /proc (a chroot) from argv[0], a path itself or a name found
// along PATH as the shell found it.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return RealFolderOf(std::string(path, static_cast<std::size_t>(n)));
  if (StartedAs.empty()) return {};
  if (StartedAs.find('/') != std::string::npos) {
    return IsProgramFile(StartedAs) ? RealFolderOf(StartedAs) : std::string();
  }
  const char* searchPath = std::getenv("PATH");
  const std::string found = ProgramAlongPath(StartedAs, searchPath != nullptr ? searchPath : "");
  return found.empty() ? std::string() : RealFolderOf(found);
}

// Only a regular file holds records: a folder, a pipe, a socket or a device
// of that name is passed over, and never waited on (nor opened at all when
// its name says what it is).
int OpenReadOnly(const std::string& hostPath) {
  struct stat info;
  if (hostPath.empty() || stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  int handle;
  do {
    handle = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  if (handle >= 0 && (fstat(handle, &info) != 0 || !S_ISREG(info.st_mode))) {
    close(handle);
    handle = -1;
  }
  return handle;
}

std::string BaseName(std::string_view dosName) {
  const std::size_t cut = dosName.find_last_of("\\:");
  return std::string(cut == std::string_view::npos ? dosName : dosName.substr(cut + 1));
}

}  // namespace

void RecordProgramName(std::string_view argv0) {
  StartedAs = argv0;
}

std::string ProgramDataFolders() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return QUENTARO_INSTALL_DATA_DIR;
  // The folder is a real path: its parent is the text before its last "/".
  const std::string parent = folder.substr(0, folder.rfind('/'));
  return folder + "/share/quentaro:" + parent + "/share/quentaro";
}

namespace {

// Each place a program file is looked for, in order: the name on the
// current drive, then the name in each of the program's data folders.
std::vector<std::string> ProgramFileCandidates(std::string_view dosName) {
  struct stat entry;
  const DriveFile file = LocateFile(dosName, entry);
  std::string onDrive = file.local;
  // A drive that keeps its files elsewhere (an image) fetches its copy first.
  if (!onDrive.empty() && BackendOf(file.drive).ReadyForReading(file) != 0) onDrive.clear();
  std::vector<std::string> candidates = {onDrive};
  const std::string name = BaseName(dosName);
  const std::string folders = ProgramDataFolders();
  std::size_t start = 0;
  while (start < folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    candidates.push_back(folders.substr(start, end - start) + "/" + name);
    start = end + 1;
  }
  return candidates;
}

}  // namespace

bool OpenProgramFile(RecordFile& file, std::string_view dosName, std::uint16_t recordSize) {
  CloseRecordFile(file);
  file.recordSize = recordSize == 0 ? 1 : recordSize;
  file.position = 0;
  for (const std::string& candidate : ProgramFileCandidates(dosName)) {
    file.handle = OpenReadOnly(candidate);
    if (file.handle >= 0) return true;
  }
  return false;
}

std::string ProgramFileHostPath(std::string_view dosName) {
  const std::vector<std::string> candidates = ProgramFileCandidates(dosName);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    struct stat info;
    const std::string& candidate = candidates[i];
    if (!candidate.empty() && stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      // The one on the drive (the first place) is named as the drive names
      // it (an image drive's copy as the file in the image).
      return i == 0 ? HostPathOf(dosName) : candidate;
    }
  }
  return {};
}

bool ReadRecord(RecordFile& file, void* buffer) {
  std::memset(buffer, 0, file.recordSize);
  const off_t offset = static_cast<off_t>(file.position) * file.recordSize;
  ++file.position;
  if (file.handle < 0) return false;
  std::size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < file.recordSize) {
    const ssize_t n =
        pread(file.handle, bytes + done, file.recordSize - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done == file.recordSize) return true;
  std::memset(buffer, 0, file.recordSize);
  return false;
}

void CloseRecordFile(RecordFile& file) {
  if (file.handle >= 0) close(file.handle);
  file.handle = -1;
  file.position = 0;
}

}  // namespace quentaro::platform
