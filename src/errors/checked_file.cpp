#include "errors/checked_file.h"

#include "errors/error_boxes.h"
#include "platform/files.h"

namespace quentaro {

std::uint16_t LastIoCode = 0;
CountedString<79> LastIoPath;
std::uint8_t LastIoOperation = 0;
std::uint16_t ErrorIndex = ErrorTableSize;

const ErrorRecord ErrorTable[ErrorTableSize] = {
    {2, 1, "File not found"},
    {3, 1, "Path not found"},
    {4, 2, "Too many open files"},
    {5, 1, "File access denied"},
    {100, 3, "Disk file read error"},
    {101, 3, "Disk is full"},
    {102, 4, "File not assigned"},
    {103, 4, "File not open"},
    {104, 4, "File not open for input"},
    {105, 4, "File not open for output"},
    {106, 4, "Invalid numeric format"},
    {150, 5, "Disk is write-protected"},
    {151, 5, "Unknown unit ID"},
    {152, 5, "Device is not ready"},
    {153, 5, "Unknown command"},
    {154, 5, "Disk data error (CRC)"},
    {155, 5, "Bad req structure len"},
    {156, 5, "Disk seek error"},
    {157, 5, "Unknown disk media type"},
    {158, 5, "Disk sector not found"},
    {159, 5, "Printer is out of paper"},
    {160, 5, "Write fault error"},
    {161, 5, "Read fault error"},
    {162, 5, "Hardware failure"},
    {200, 6, "Division by zero"},
    {202, 6, "Stack overflow error"},
    {203, 6, "Not enough memory (RAM)"},
    {204, 6, "Invalid pointer operation"},
    {205, 6, "Floating point overflow"},
    {207, 6, "Floating point operation"},
    {208, 6, "Overlay mgr not installed"},
    {209, 6, "Overlay file read error"},
    {211, 6, "Abstract Object call"},
    {300, 6, "Nil pointer error"},
    {0, 0, "Unknown error. Code="},
};

const CountedString<30> OperationNames[7] = {
    "Open file for Reading.",
    "Open file for Writing.",
    "Open for Reading and Writing.",
    "Read from file.",
    "Write to file.",
    "Close file.",
    "Unknown.",
};

namespace {

void CheckAndKeep(CheckedFile& file, std::uint8_t operation) {
  IoCheck(file.Handle, operation, ReportErrors);
  file.Failure = LastIoCode;
}

enum class OpenKind { Create, Existing, ReadOnly };

void Open(CheckedFile& file, std::string_view name, std::uint16_t blockSize, OpenKind kind) {
  // The name is not cut to a DOS path's 79 characters: a deep host folder
  // must still open the file that was found. Only the report shortens it.
  file.BlockSize = blockSize;
  file.Moved = 0;
  // A folder, a pipe, a socket or a device fails the opens of an existing
  // file with 5 at once, so no read waits on one.
  if (kind == OpenKind::Create) {
    platform::CreateBinary(file.Handle, name);
  } else if (kind == OpenKind::Existing) {
    platform::OpenBinaryExisting(file.Handle, name);
  } else {
    platform::OpenBinaryForReading(file.Handle, name);
  }
  CheckAndKeep(file, kind == OpenKind::Create ? OpOpenForWriting : OpOpenForReading);
}

}  // namespace

void OpenForWriting(CheckedFile& file, std::string_view name, std::uint16_t blockSize) {
  Open(file, name, blockSize, OpenKind::Create);
}

void OpenForReading(CheckedFile& file, std::string_view name, std::uint16_t blockSize) {
  Open(file, name, blockSize, OpenKind::Existing);
}

void OpenForReadingOnly(CheckedFile& file, std::string_view name, std::uint16_t blockSize) {
  Open(file, name, blockSize, OpenKind::ReadOnly);
}

void SetBlockSize(CheckedFile& file, std::uint16_t count) {
  file.BlockSize = count;
}

void ReadBlock(CheckedFile& file, void* buffer) {
  if (file.Failure != 0) return;
  file.Moved = platform::ReadBinary(file.Handle, buffer, file.BlockSize);
  CheckAndKeep(file, OpRead);
}

void ReadBlock(CheckedFile& file, void* buffer, std::uint16_t count) {
  SetBlockSize(file, count);
  ReadBlock(file, buffer);
}

void WriteBlock(CheckedFile& file, const void* buffer) {
  if (file.Failure != 0) return;
  file.Moved = platform::WriteBinary(file.Handle, buffer, file.BlockSize);
  std::uint16_t code = platform::FetchIoResult();
  // A write that moves fewer bytes than asked has run out of room: it must
  // not pass for a success, or a truncated file would replace a good one.
  if (code == 0 && file.Moved < file.BlockSize) code = 101;
  RecordIoResult(code, file.Handle.name, OpWrite, ReportErrors);
  file.Failure = LastIoCode;
}

void WriteBlock(CheckedFile& file, const void* buffer, std::uint16_t count) {
  SetBlockSize(file, count);
  WriteBlock(file, buffer);
}

bool AtEnd(CheckedFile& file) {
  if (file.Failure != 0) return true;
  const bool atEnd = platform::AtEndBinary(file.Handle);
  platform::FetchIoResult();  // the end test makes no check of its own
  return atEnd;
}

void CloseFile(CheckedFile& file) {
  if (file.Failure != 0) {
    // Reported already: the descriptor goes back without a check, and a
    // file being written that failed is dropped, never moved into place.
    if (file.Handle.handle >= 0) {
      file.Handle.writeFailed = true;
      platform::CloseBinary(file.Handle);
      platform::FetchIoResult();
    }
    return;
  }
  platform::CloseBinary(file.Handle);
  CheckAndKeep(file, OpClose);
}

void IoCheck(const platform::BinaryFile& handle, std::uint8_t operation, std::uint8_t mode) {
  const std::uint16_t code = platform::FetchIoResult();
  RecordIoResult(code, handle.name, operation, mode);
}

// A path longer than the report holds keeps its drive and its end, from a
// separator on, so the file that failed is still named:
// "C:\...\PROFILES\KELMAR.DAT".
std::string ShortenedForReport(std::string_view path, std::size_t capacity) {
  if (path.size() <= capacity) return std::string(path);
  const std::string_view drive = path.substr(0, path.size() >= 3 && path[1] == ':' ? 3 : 0);
  const std::string marker = "...\\";
  std::string_view tail = path.substr(path.size() - (capacity - drive.size() - marker.size()));
  const std::size_t separator = tail.find('\\');
  if (separator != std::string_view::npos && separator + 1 < tail.size()) {
    tail.remove_prefix(separator + 1);
  }
  return std::string(drive) + marker + std::string(tail);
}

void RecordIoResult(std::uint16_t code, std::string_view path, std::uint8_t operation,
                    std::uint8_t mode) {
  LastIoCode = code;
  if (code == 0) return;
  const bool hasDrive = path.size() >= 2 && path[1] == ':';
  LastIoPath = ShortenedForReport(hasDrive || path.empty() ? std::string(path)
                                                           : platform::FullDosPath(path));
  LastIoOperation = operation;
  FindError(code);
  const std::uint8_t errorClass = FoundError().errorClass;
  if (mode == ToleratePathErrors && errorClass == 1) return;
  if (errorClass == 5) {
    // The device-error question told it in DOS words; the host's side follows.
    TellHostCause(code);
    return;
  }
  ShowIoError(mode);
}

bool IsDeviceError(std::uint16_t code) {
  for (const ErrorRecord& record : ErrorTable) {
    if (record.code == code && record.errorClass != 0) return record.errorClass == 5;
  }
  return false;
}

void FindError(std::uint16_t code) {
  int index = 1;
  while (index < ErrorTableSize && ErrorTable[index - 1].code != code) ++index;
  ErrorIndex = static_cast<std::uint16_t>(index);
}

const ErrorRecord& FoundError() {
  const int index = (ErrorIndex >= 1 && ErrorIndex <= ErrorTableSize) ? ErrorIndex : ErrorTableSize;
  return ErrorTable[index - 1];
}

}  // namespace quentaro
