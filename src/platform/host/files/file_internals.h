// Shared by the pieces of the host file layer: result codes and the mapping
// of host errors onto them (the one place that decides which host error is
// which DOS code, and which ones are device errors), host path helpers, the
// permission test, and the safe replacements.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace quentaro::platform {

// ---- Result codes ----------------------------------------------------------

// The pending result code, read without clearing it, and set. A failure's
// code takes along the host cause noted during the operation (TakeHostCause).
std::uint16_t PeekIoResult();
void SetIoResult(std::uint16_t code);

// The host cause of the failure in progress: the host error (a missing name
// is none: the DOS words say it), then the host file or folder it concerns,
// which makes the reason and the hint (writing: the access that was wanted).
// Until a file is noted, a later error replaces an earlier one (a retried
// operation's last); the first file noted stays, with the error before it.
void NoteHostError(int error);
void NoteHostFile(const std::string& hostPath, bool writing);
void NoteHostCause(const std::string& hostPath, int error, bool writing);

// Result code of a failed lookup, open or create of hostPath: a missing
// name in a directory that exists is a missing file, else a missing path.
std::uint16_t NameErrorCode(int error, const std::string& hostPath);
std::uint16_t ReadErrorCode(int error);
std::uint16_t WriteErrorCode(int error);
std::uint16_t RenameErrorCode(int error);

// The DOS critical-error code of a host error, or -1 when it is an ordinary
// error of the file rather than of the medium.
int DeviceErrorCode(int error);

// Tells the installed critical-error handler of device error `device` on
// drive; true when it asks for the host call to be repeated.
bool RetryAfterDeviceError(std::uint8_t drive, int device);

// Runs a host call (one that answers -1 with errno on failure) until it
// succeeds, fails with an ordinary error (classify gives its result code),
// or fails with a device error that the critical-error handler does not
// retry (DeviceErrorResult of the device code).
template <typename Call, typename Classify>
long WithDeviceRetry(std::uint8_t drive, Call call, Classify classify, std::uint16_t& code) {
  for (;;) {
    const long result = call();
    if (result >= 0) {
      code = 0;
      return result;
    }
    const int error = errno;
    if (error == EINTR) continue;
    NoteHostError(error);
    const int device = DeviceErrorCode(error);
    if (device < 0) {
      code = classify(error);
      return -1;
    }
    if (RetryAfterDeviceError(drive, device)) continue;
    code = DeviceErrorResult(device);
    return -1;
  }
}

// ---- Host paths and permissions ----------------------------------------------

// Components of a path with "." dropped and ".." taking the previous one
// off (never more than there are). DOS names separate with "\" or "/",
// host paths with "/" alone.
std::vector<std::string> SplitComponents(std::string_view path, bool dosSeparators);

// The host's current directory, "" when it cannot be read.
std::string HostCurrentDirectory();

// An absolute, canonical form of a host path; a path that does not exist
// (a medium not inserted) is normalised by its text alone.
std::string CanonicalHostPath(std::string_view path);

// Components of hostPath below root (a host directory without a trailing
// "/"), or false when it is not inside root.
bool ComponentsBelow(const std::string& root, const std::string& hostPath,
                     std::vector<std::string>& components);

std::string ParentOf(const std::string& hostPath);
std::string BaseNameOf(const std::string& hostPath);
bool IsDirectory(const std::string& hostPath);

// Whether hostPath is a regular file the user may run.
bool IsProgramFile(const std::string& hostPath);

// The first regular, executable file name in the folders of a PATH-like
// list (":"-separated, an empty entry being the current directory), as the
// shell finds a program; "" when there is none.
std::string ProgramAlongPath(const std::string& name, const std::string& folders);

// A name in an open host folder. Replacements, their leftovers and the run
// lock work from the folder's descriptor and a name in it, so the only host
// paths they form are those of folders: whatever can be read under its full
// path can also be replaced beside it, however deep.
struct FolderEntry {
  int folder = -1;   // the folder (opened as a path only), -1 when not open
  std::string name;  // the entry's name in it
};

// Opens the folder that holds hostPath (a host path, or one relative to the
// folder base) and names the last component; a path that ends in "/", "."
// or ".." names the folder itself ("."). Returns 0 or the result code (a
// missing folder is a missing path).
std::uint16_t OpenFolderEntry(int base, const std::string& hostPath, FolderEntry& entry);

// Follows symbolic links from hostPath to the entry that a replacement must
// take, each link read from the folder that holds it. Returns 0 with the
// entry's folder open, or the result code: a link chain that ends in a
// missing directory is a missing path (3).
std::uint16_t OpenReplacementTarget(std::uint8_t drive, const std::string& hostPath,
                                    FolderEntry& entry);

void CloseFolderEntry(FolderEntry& entry);

// One LockDataFile call's waits: the notice comes once, however many locks
// the backend takes for it.
struct LockRequest {
  std::string_view dosName;
  LockWaitNotice onWait = NoLockWaitNotice;
  bool noticed = false;
};

// Takes the exclusive lock on what handle is open on, waiting while another
// run holds it, and keeps handle for the run (run_lock.cpp); a lock that
// this run holds already, or one that the host cannot give, closes it.
void LockOpenHandle(int handle, LockRequest& request);

// The descriptors that hold this run's locks (run_lock.cpp). The children
// the run starts inherit them, so that a lock lasts until the last of them
// has ended, also when this program was killed before them.
std::vector<int> RunLockHandles();

// Write permission by the permission bits that apply to the effective user.
bool WritableByUser(const struct stat& info);

// ---- Files -------------------------------------------------------------------

// Starts the safe replacement of the regular file (or new name) target: a
// hidden file beside it, with the target's owner and permissions when it
// exists (info). Sets file's handle and slot; returns the result code. The
// replacement takes target's folder over (it is closed on failure).
std::uint16_t BeginReplacement(BinaryFile& file, std::uint8_t drive, FolderEntry& target,
                               const struct stat* info);

// The pending replacement that file writes, or none.
bool HasReplacement(const BinaryFile& file);

// Records the time stamp a replacement gets when it is completed.
void RememberReplacementTime(const BinaryFile& file, const timespec& stamp);

// Records that file's replacement was written to (after its stamp, if any).
void NoteReplacementWrite(const BinaryFile& file);

// Ends file's replacement at its close: moved over the target when complete,
// otherwise dropped. Returns the result code.
std::uint16_t FinishReplacement(BinaryFile& file, bool complete);

// Removes the unfinished copies of safe replacements; safe inside a signal
// handler (a fatal signal must not leave them behind either).
void DiscardPendingReplacementsFromSignal();

}  // namespace quentaro::platform
