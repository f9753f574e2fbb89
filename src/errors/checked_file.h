// Binary files read and written in blocks, where every operation is checked:
// the result is recorded, looked up in the error table and, by the error's
// class, reported. A file remembers its first failure and skips the later
// reads, writes and the check of its close, so one failure gives exactly
// one report; the close still gives the descriptor back, and a file being
// written that failed replaces nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/counted_string.h"
#include "platform/files.h"

namespace quentaro {

struct CheckedFile {
  std::uint16_t Moved = 0;    // bytes moved by the last ReadBlock or WriteBlock
  std::uint16_t Failure = 0;  // result of the first failed operation, 0 if none
  platform::BinaryFile Handle;
  std::uint16_t BlockSize = 0;
};

// What the latest I/O check found (read by the I/O error box).
extern std::uint16_t LastIoCode;
extern CountedString<79> LastIoPath;
extern std::uint8_t LastIoOperation;
extern std::uint16_t ErrorIndex;  // 1-based record of ErrorTable found by FindError

struct ErrorRecord {
  std::uint16_t code;
  std::uint8_t errorClass;
  CountedString<25> message;
};

constexpr int ErrorTableSize = 35;
extern const ErrorRecord ErrorTable[ErrorTableSize];
extern const CountedString<30> OperationNames[7];

// Operation codes given to the check.
enum IoOperation : std::uint8_t {
  OpOpenForReading = 0,
  OpOpenForWriting = 1,
  OpOpenForReadingAndWriting = 2,
  OpRead = 3,
  OpWrite = 4,
  OpClose = 5,
  OpUnknown = 6,
};

// ReportMode: 0 tolerates class 1, 1 reports and ends only for classes 2 and
// 4, 2 reports and ends for every class but 5.
constexpr std::uint8_t ToleratePathErrors = 0;
constexpr std::uint8_t ReportErrors = 1;
constexpr std::uint8_t ReportAndEnd = 2;

void OpenForWriting(CheckedFile& file, std::string_view name, std::uint16_t blockSize = 0);
// A device or a pipe is no file of records: reading one is refused as access
// denied (5), at once, before anything is read from it.
void OpenForReading(CheckedFile& file, std::string_view name, std::uint16_t blockSize = 0);
// The same open asking for read access alone, for a file only looked at.
void OpenForReadingOnly(CheckedFile& file, std::string_view name, std::uint16_t blockSize = 0);
void ReadBlock(CheckedFile& file, void* buffer);
void ReadBlock(CheckedFile& file, void* buffer, std::uint16_t count);
void WriteBlock(CheckedFile& file, const void* buffer);
void WriteBlock(CheckedFile& file, const void* buffer, std::uint16_t count);
void SetBlockSize(CheckedFile& file, std::uint16_t count);
bool AtEnd(CheckedFile& file);
void CloseFile(CheckedFile& file);

// Fetches the platform's result of the operation just performed on handle
// and records it.
void IoCheck(const platform::BinaryFile& handle, std::uint8_t operation, std::uint8_t mode);

// The bookkeeping and the decision of the check, for a result obtained in
// any way. A name without a drive is reported by its full path, so the
// report always names the folder.
void RecordIoResult(std::uint16_t code, std::string_view path, std::uint8_t operation,
                    std::uint8_t mode);

// The path as the report holds it: at most capacity characters, a longer
// one shortened in its middle ("C:\...\PROFILES\KELMAR.DAT").
std::string ShortenedForReport(std::string_view path, std::size_t capacity = 79);

// The result of a device error: this plus the critical-error code.
constexpr std::uint16_t DeviceErrorBase = 150;

// Whether code is a device error (class 5): the critical-error handler has
// been told of it, and gave up.
bool IsDeviceError(std::uint16_t code);

// Sets ErrorIndex to the record for code (record 35 when the table lacks it).
void FindError(std::uint16_t code);

// The record that ErrorIndex selects.
const ErrorRecord& FoundError();

}  // namespace quentaro
