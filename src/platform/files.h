// DOS file services as the modules see them: drives, DOS path names, binary
// block files, text files, attributes, directory search and file time stamps.
//
// Every operation that can fail leaves a DOS result code that the caller
// fetches with FetchIoResult (fetching clears it, 0 is success):
//   2 file not found, 3 path not found, 4 too many open files,
//   5 access denied (also a directory where a file belongs, a read-only file
//     opened for writing), 100 read failure, 101 disk full or file too large,
//   103 file not open, 150 + n a device error n that the critical-error
//   handler did not retry (0 write-protected, 2 not ready, 12 general failure).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/counted_string.h"

namespace quentaro::platform {

// ---- Drives ---------------------------------------------------------------

// Reads QUENTARO_DRIVES ("C=/srv/dos/c;D=/mnt/stick"; unset: drive C: is the
// host's current directory) and finds the current drive and directory from
// the host's current directory. Returns false, with a message for the user
// in errorText, when the current directory lies on no mapped drive.
bool InitDrives(std::string& errorText);

// "C:\UTIL": the current drive and directory in DOS form.
std::string CurrentDosDirectory();

// Host path of a DOS name (relative names are taken from the current drive
// and directory); components are matched case-insensitively, ".." stops at
// the drive root. An empty result means the drive is not mapped. Components
// that do not exist are kept as given (upper case), so the result can name a
// file that is about to be created. A file on an image drive has no host
// path of its own: it is named as mtools reaches it, the image (with the
// file system's offset) and the path in it ("/vm/dos.img@@32256::/UTIL/
// KELMAR.DAT").
std::string HostPathOf(std::string_view dosName);

// Whether the file a DOS name leads to has a host path of its own that other
// host programs can open (HostPathOf): true on a folder drive, false on an
// image drive, whose files live inside the image.
bool HasHostPath(std::string_view dosName);

// Full DOS path of a name: drive letter, colon, the full directory path from
// the root, all in upper case ("C:\UTIL\KELMAR.DAT").
std::string FullDosPath(std::string_view dosName);

// The DOS path of a host directory, or "" when it lies on no mapped drive.
std::string DosPathOfHostDirectory(std::string_view hostDirectory);

// One mapped drive as the drive map is shown: its letter, and what holds it
// in one field, its kind with its host source ("folder /srv/dos/c").
struct MappedDrive {
  char letter = 'C';
  std::string source;
};

// The drive map made by InitDrives: where it came from ("QUENTARO_DRIVES",
// or "the default: C: is the current directory") and its drives in letter
// order.
struct DriveMap {
  std::string origin;
  std::vector<MappedDrive> drives;
};
DriveMap CurrentDriveMap();

// ---- Reading ahead ----------------------------------------------------------

// Tells the file layer that the run will read the file a DOS name leads to,
// or compare what it writes there with what is there. A drive that must
// fetch its files from elsewhere (an image) then fetches every such file of
// a directory together, with the first one that is read, instead of one at a
// time; a folder drive does nothing. Reads nothing, and a name that is not
// there costs nothing.
void ExpectToRead(std::string_view dosName);

// Whether a mapped drive fetches its files (an image drive): only then is
// finding the names to give ExpectToRead worth its lookups.
bool DrivesFetchFiles();

// Tells the file layer that the run will look for files of this name (no
// folder) in the folders it searches, before it looks for any. A drive that
// lists its folders through another program (an image) then lists each
// folder for these names alone at first, which in a folder of thousands of
// entries costs a fraction of the whole listing; any other name has the
// whole folder listed when it is looked for. Reads nothing.
void ExpectToLookFor(std::string_view fileName);

// ---- Attributes and directory search -------------------------------------

constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolumeLabel = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;

// Attributes of an existing file or directory; false (result code 2 or 3)
// when there is none.
bool GetFileAttributes(std::string_view dosName, std::uint8_t& attributes);

// Directory search for one name (no wildcards needed by the program): true
// when an entry exists whose attributes, other than read-only and archive,
// are all within allowedAttributes (0 admits ordinary files only). A yes or
// no question: the result code stays as it was.
bool FindEntry(std::string_view dosName, std::uint8_t allowedAttributes);

// ---- Binary files (record size one byte) ---------------------------------

struct BinaryFile {
  int handle = -1;           // host descriptor, -1 when closed
  std::string name;          // the DOS name given at open, never cut
  int replacement = -1;      // slot of the pending safe replacement, or -1
  bool writeFailed = false;  // a failed write: the replacement is dropped
  bool isDevice = false;     // a device or a pipe: used where it is, never stamped
};

// Opens an existing file at position 0 for reading and writing (a file that
// may only be read fails with 5). Only a regular file is opened: a folder, a
// pipe, a socket or a device, also at the end of a link, fails with 5 at
// once, so nothing is read as empty and nothing is waited on.
void OpenBinaryExisting(BinaryFile& file, std::string_view dosName);
// Opens an existing file for reading only (text files are read this way,
// and so are files only looked at, never written); the same entries fail.
void OpenBinaryForReading(BinaryFile& file, std::string_view dosName);
// Creates the file, or replaces an existing one (safely: the new contents go
// to a hidden file beside it that a close after good writes moves over the
// target; the target keeps its host name and permissions, a symbolic link
// is replaced where it points). A read-only target fails with 5 at once. A
// device or a pipe is written in place; a pipe without a reader fails as a
// device that is not ready instead of waiting for one.
void CreateBinary(BinaryFile& file, std::string_view dosName);
// Moves up to count bytes; returns the number moved. A short read at the end
// of the file is not an error; a short write is (101). A transfer that
// fails moves nothing (0).
std::uint16_t ReadBinary(BinaryFile& file, void* buffer, std::uint16_t count);
std::uint16_t WriteBinary(BinaryFile& file, const void* buffer, std::uint16_t count);
bool AtEndBinary(BinaryFile& file);
void CloseBinary(BinaryFile& file);

// DOS packed date and time (date in the high 16 bits). Failures are ignored
// by the callers; they still set a result code. A file being replaced gets
// its stamp when it is moved into place, so it never carries the run's time;
// a device or a pipe is not stamped (the call succeeds and does nothing).
bool GetFileTime(const BinaryFile& file, std::uint32_t& packed);
bool SetFileTime(BinaryFile& file, std::uint32_t packed);

// ---- Text files -----------------------------------------------------------

struct TextFile {
  BinaryFile file;
  bool writing = false;
  std::string buffer;        // read-ahead (reading) or pending output (writing)
  std::size_t position = 0;  // next unread byte of buffer
  std::size_t moved = 0;     // bytes read from or written to the file so far
  bool sawCarriageReturn = false;
  bool atPhysicalEnd = false;
  bool stoppedAtEndMark = false;  // the last line read ended at a Ctrl+Z, not at a line end
};

void OpenTextForReading(TextFile& text, std::string_view dosName);
void CreateTextForWriting(TextFile& text, std::string_view dosName);
// Reads the next line: CR LF, a lone CR and a lone LF each end a line; Ctrl+Z
// ends the file. At most maxLength bytes are kept, the rest of the line is
// skipped. Bytes pass through unchanged.
std::string ReadTextLine(TextFile& text, std::size_t maxLength);
// The same into line, whose storage is reused from one line to the next.
void ReadTextLineInto(TextFile& text, std::size_t maxLength, std::string& line);
// True at the physical end of the file or before a Ctrl+Z.
bool AtEndText(TextFile& text);
// Reads lines as ReadTextLine does, at least one, until AtEndText or a line
// whose read failed; returns that failure's code (fetched), or 0.
std::uint16_t ReadTextLinesToEnd(TextFile& text, std::size_t maxLength,
                                 std::vector<std::string>& lines);
// Steps over the Ctrl+Z that ends a text file being read, so that what lies
// behind it can be read as lines as well (for a look at what a reader of the
// file never sees); false when the next byte is not a Ctrl+Z.
bool SkipEndOfFileMark(TextFile& text);
// Writes the bytes and CR LF.
void WriteTextLine(TextFile& text, std::string_view line);
void CloseText(TextFile& text);
// Marks a text file being written so that its close drops the new contents
// and leaves the target as it was (a copy that could not be finished).
inline void AbandonOnClose(TextFile& text) {
  text.file.writeFailed = true;
}
bool GetFileTime(const TextFile& text, std::uint32_t& packed);
bool SetFileTime(TextFile& text, std::uint32_t packed);

// ---- Result codes ----------------------------------------------------------

// The result code of the latest file operation (each one sets it, 0 when it
// succeeds); it is kept until fetched, and fetching clears it.
std::uint16_t FetchIoResult();

// The host's side of a failure, beside its result code: the host file (or
// folder) it concerned, the host's reason, and what to do where that is
// plain.
struct HostCause {
  std::uint16_t code = 0;  // the result code it stands behind; 0: no cause known
  int error = 0;           // the host error (errno)
  std::string hostPath;    // "/srv/dos/c/KELMAR.DAT", "/vm/dos.img"
  std::string reason;      // "permission denied"
  std::string hint;        // "chmod u+w /srv/dos/c/KELMAR.DAT", or ""
};

// The cause of the latest failure, once: taken, it is gone (code 0) until
// the next failure, so that one failure is told once.
HostCause TakeHostCause();

// Removes the files of safe replacements that never completed (a failed
// save, or a file left open); runs at every end of the program.
void DiscardPendingReplacements();

// ---- Runs on the same data file -------------------------------------------

// Called once when another run holds the lock, before waiting for it; gets
// the DOS name that was asked for.
using LockWaitNotice = void (*)(std::string_view dosName);
inline void NoLockWaitNotice(std::string_view) {}

// Takes the advisory lock that keeps runs of the program on one data file
// from interleaving: a lock on the folder that really holds (or would hold)
// the file that dosName leads to once its symbolic links are followed, so it
// needs no file, survives the file's replacement, and is the one lock of all
// runs that reach the file, whatever links they go through. A file with
// several hard links is locked itself as well.
// Waits while another run holds it; a signal that ends the program ends the
// wait too. Locks on further folders can be taken; each is held until
// ReleaseDataFileLocks or the end of the program. Where the host cannot lock
// (a folder that cannot be opened, a file system without locks) the run goes
// on without.
void LockDataFile(std::string_view dosName, LockWaitNotice onWait = NoLockWaitNotice);
void ReleaseDataFileLocks();

// ---- Device errors ---------------------------------------------------------

// What the critical-error handler is told of a device error.
struct CriticalErrorEvent {
  bool isDisk = true;
  std::uint8_t drive = 0;              // 0 = A:
  std::uint16_t deviceAttributes = 0;  // bit 15: character device
  char deviceName[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::uint8_t code = 0;  // 0 write-protected, 2 not ready, 12 general failure
};

enum class CriticalAction { Retry, Fail };

using CriticalErrorHandlerProc = CriticalAction (*)(const CriticalErrorEvent& event);

// The platform's own handler: fail the operation (result 150 + code).
CriticalAction StandardCriticalHandler(const CriticalErrorEvent& event);

// The installed handler, called from inside a file operation on a device
// error. Retry repeats the failing host call.
extern CriticalErrorHandlerProc CriticalErrorHandler;

// ---- DOS packed date and time ----------------------------------------------

constexpr std::uint32_t PackDosDateTime(int year, int month, int day, int hour, int minute,
                                        int second) {
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  const std::uint32_t date = (static_cast<std::uint32_t>(year - 1980) << 9) |
                             (static_cast<std::uint32_t>(month) << 5) |
                             static_cast<std::uint32_t>(day);
  const std::uint32_t time = (static_cast<std::uint32_t>(hour) << 11) |
                             (static_cast<std::uint32_t>(minute) << 5) |
                             static_cast<std::uint32_t>(second / 2);
  return (date << 16) | time;
}

}  // namespace quentaro::platform
