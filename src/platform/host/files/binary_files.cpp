// Binary files on the host: opening existing files, creating files (through
// a safe replacement, or in place for devices and pipes), block transfers,
// the end test and the close.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"
#include "platform/host/files/drives.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

void BindRecord(BinaryFile& file, std::string_view dosName) {
  file.handle = -1;
  file.name = dosName;
  file.replacement = -1;
  file.writeFailed = false;
  file.isDevice = false;
}

// Opens a device or a pipe for writing where it is. A pipe is opened without
// waiting for a reader: one that nobody reads fails (not ready). Later
// writes block as usual.
long OpenDeviceForWriting(std::uint8_t drive, const FolderEntry& target, const struct stat& info,
                          std::uint16_t& code) {
  const bool pipe = S_ISFIFO(info.st_mode);
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | (pipe ? O_NONBLOCK : 0);
  const long handle = WithDeviceRetry(
      drive, [&] { return static_cast<long>(openat(target.folder, target.name.c_str(), flags)); },
      [](int error) { return NameErrorCode(error, std::string()); }, code);
  if (handle >= 0 && pipe) {
    const int fd = static_cast<int>(handle);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return handle;
}

// A write to a pipe whose reader went away fails (EPIPE) instead of ending
// the program: SIGPIPE stays blocked for the write and a pending one is
// taken back.
long WriteWithoutPipeSignal(int fd, const void* bytes, std::size_t count) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipeSignal, &previous);
  const long n = static_cast<long>(write(fd, bytes, count));
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    const timespec none = {0, 0};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

std::uint8_t DriveOf(const BinaryFile& file) {
  return DriveOfDosName(file.name);
}

// The host file of a failed transfer or close, beside its code, where the
// file is a host file (not a private copy of one in an image).
void NoteFileOf(const BinaryFile& file, bool writing) {
  if (HasHostPath(file.name)) NoteHostFile(HostPathOf(file.name), writing);
}

// Opens an existing file; needWrite asks for read and write access, which a
// file that the user may only read does not give (5). Only a regular file is
// opened: a folder, a pipe, a socket or a device (also behind a link) fails
// with 5 at once, so that nothing is read as empty or waited on. The open
// itself never waits either (a pipe put in the file's place meanwhile), and
// what it opened is checked again.
void OpenExisting(BinaryFile& file, std::string_view dosName, bool needWrite) {
  BindRecord(file, dosName);
  struct stat info;
  const DriveFile located = LocateFile(dosName, info);
  const std::string& host = located.local;
  if (host.empty()) return SetIoResult(PathNotFound);
  const std::uint8_t drive = located.drive;
  auto nameError = [&host](int error) { return NameErrorCode(error, host); };
  // A failure names the host file beside its code (a private copy of a
  // file in an image is no file the user knows).
  auto fail = [&](std::uint16_t code) {
    if (HasHostPath(dosName)) NoteHostFile(host, needWrite);
    SetIoResult(code);
  };
  std::uint16_t code = BackendOf(drive).ReadyForReading(located);
  if (code != 0) return SetIoResult(code);

  if (!EntryIsTheFile(info) &&
      WithDeviceRetry(
          drive, [&] { return static_cast<long>(stat(host.c_str(), &info)); }, nameError, code) <
          0) {
    return fail(code);
  }
  if (!S_ISREG(info.st_mode) || (needWrite && !WritableByUser(info))) {
    // A folder says so; a file refuses the access that was wanted.
    if (S_ISDIR(info.st_mode)) {
      NoteHostError(EISDIR);
    } else if (S_ISREG(info.st_mode)) {
      NoteHostError(EACCES);
    }
    return fail(AccessDenied);
  }
  const int flags = (needWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const long handle = WithDeviceRetry(
      drive, [&] { return static_cast<long>(open(host.c_str(), flags)); }, nameError, code);
  if (handle < 0) return fail(code);
  const int fd = static_cast<int>(handle);
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return SetIoResult(AccessDenied);
  }
  fcntl(fd, F_SETFL, 0);  // reads block again: O_NONBLOCK was the only status flag asked for
  file.handle = fd;
  SetIoResult(0);
}

}  // namespace

void OpenBinaryExisting(BinaryFile& file, std::string_view dosName) {
  OpenExisting(file, dosName, true);
}

void OpenBinaryForReading(BinaryFile& file, std::string_view dosName) {
  OpenExisting(file, dosName, false);
}

void CreateBinary(BinaryFile& file, std::string_view dosName) {
  BindRecord(file, dosName);
  IgnoreFileSizeSignal();
  struct stat info;
  const DriveFile located = LocateFile(dosName, info);
  const std::string& host = located.local;
  if (host.empty()) return SetIoResult(PathNotFound);
  const std::uint8_t drive = located.drive;
  if (const std::uint16_t refused = BackendOf(drive).ReadyForWriting(located)) {
    return SetIoResult(refused);
  }
  // A failure names the host file beside its code (or the folder, where it
  // was the folder that refused), on a drive whose files are host files.
  const bool hostFile = HasHostPath(dosName);
  auto fail = [&](std::uint16_t code) {
    if (hostFile) NoteHostFile(host, true);
    SetIoResult(code);
  };

  // A name that is not a link is its own target, and its lookup already
  // says what it is.
  FolderEntry target;
  bool exists = EntryIsTheFile(info);
  std::uint16_t code =
      exists ? OpenFolderEntry(AT_FDCWD, host, target) : OpenReplacementTarget(drive, host, target);
  if (code != 0) return fail(code);
  if (!exists) exists = fstatat(target.folder, target.name.c_str(), &info, 0) == 0;
  if (exists) {
    if (S_ISDIR(info.st_mode) || !WritableByUser(info)) {
      CloseFolderEntry(target);
      NoteHostError(S_ISDIR(info.st_mode) ? EISDIR : EACCES);
      return fail(AccessDenied);
    }
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe cannot be renamed over: it is written in place.
      const long handle = OpenDeviceForWriting(drive, target, info, code);
      CloseFolderEntry(target);
      if (handle < 0) return fail(code);
      file.handle = static_cast<int>(handle);
      file.isDevice = true;
      return SetIoResult(0);
    }
  }
  code = BeginReplacement(file, drive, target, exists ? &info : nullptr);
  if (code != 0 && hostFile) NoteHostFile(ParentOf(host), true);
  SetIoResult(code);
}

std::uint16_t ReadBinary(BinaryFile& file, void* buffer, std::uint16_t count) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return 0;
  }
  char* bytes = static_cast<char*>(buffer);
  std::size_t moved = 0;
  std::uint16_t code = 0;
  while (moved < count) {
    const long n = WithDeviceRetry(
        DriveOf(file),
        [&] { return static_cast<long>(read(file.handle, bytes + moved, count - moved)); },
        ReadErrorCode, code);
    if (n < 0) {
      NoteFileOf(file, false);
      SetIoResult(code);
      return 0;
    }
    if (n == 0) break;
    moved += static_cast<std::size_t>(n);
  }
  SetIoResult(0);
  return static_cast<std::uint16_t>(moved);
}

std::uint16_t WriteBinary(BinaryFile& file, const void* buffer, std::uint16_t count) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return 0;
  }
  if (count > 0 && !file.isDevice) NoteReplacementWrite(file);
  const char* bytes = static_cast<const char*>(buffer);
  std::size_t moved = 0;
  std::uint16_t code = 0;
  while (moved < count) {
    const long n = WithDeviceRetry(
        DriveOf(file),
        [&] {
          return file.isDevice
                     ? WriteWithoutPipeSignal(file.handle, bytes + moved, count - moved)
                     : static_cast<long>(write(file.handle, bytes + moved, count - moved));
        },
        WriteErrorCode, code);
    if (n <= 0) {
      file.writeFailed = true;
      NoteFileOf(file, true);
      SetIoResult(n < 0 ? code : DiskFull);
      return 0;
    }
    moved += static_cast<std::size_t>(n);
  }
  SetIoResult(0);
  return count;
}

bool AtEndBinary(BinaryFile& file) {
  if (file.handle < 0) {
    SetIoResult(FileNotOpen);
    return true;
  }
  struct stat info;
  const off_t position = lseek(file.handle, 0, SEEK_CUR);
  if (fstat(file.handle, &info) != 0 || position < 0) {
    SetIoResult(ReadFault);
    return true;
  }
  SetIoResult(0);
  return position >= info.st_size;
}

void CloseBinary(BinaryFile& file) {
  if (file.handle < 0) return SetIoResult(FileNotOpen);
  std::uint16_t code = 0;
  if (HasReplacement(file)) {
    const bool complete = !file.writeFailed;
    code = FinishReplacement(file, complete);
    if (code != 0) NoteFileOf(file, true);
    // The new file is in place on the host; a drive that keeps its files
    // elsewhere (an image) takes it over now.
    const DriveBackend& backend = BackendOf(DriveOf(file));
    if (complete && code == 0 && backend.CarryOver != nullptr) {
      struct stat entry;
      code = backend.CarryOver(LocateFile(file.name, entry));
    }
  } else {
    // Files written in place are the devices and pipes; nothing is left
    // to report once their writes went through.
    close(file.handle);
  }
  file.handle = -1;
  file.replacement = -1;
  file.writeFailed = false;
  file.isDevice = false;
  SetIoResult(code);
}

}  // namespace quentaro::platform
