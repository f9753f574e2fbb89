// DOS text files over the binary file layer: 4096-byte buffers, CR LF line
// ends on output, and on input every DOS line-end convention plus Ctrl+Z as
// the end of the file. Bytes are passed through as they are.
#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/host/file_internals.h"

namespace quentaro::platform {

namespace {

constexpr std::size_t TextBufferSize = 4096;
constexpr char EndOfFileMark = 26;  // Ctrl+Z

void ResetText(TextFile& text, bool writing) {
  text.writing = writing;
  text.buffer.clear();
  text.position = 0;
  text.sawCarriageReturn = false;
  text.atPhysicalEnd = false;
  text.stoppedAtEndMark = false;
}

// Refills the read-ahead; false at the physical end or on a read failure
// (whose code stays pending), after which the file reads as ended.
bool FillBuffer(TextFile& text) {
  if (text.atPhysicalEnd) return false;
  text.buffer.resize(TextBufferSize);
  const std::uint16_t moved =
      ReadBinary(text.file, text.buffer.data(), static_cast<std::uint16_t>(TextBufferSize));
  const bool failed = PeekIoResult() != 0;
  text.buffer.resize(failed ? 0 : moved);
  text.position = 0;
  if (failed || moved == 0) {
    text.atPhysicalEnd = true;
    return false;
  }
  return true;
}

bool PeekByte(TextFile& text, char& byte) {
  if (text.position >= text.buffer.size() && !FillBuffer(text)) return false;
  byte = text.buffer[text.position];
  return true;
}

// A line that ended at a CR takes a LF right after it as part of its end.
void SkipLineFeedAfterCarriageReturn(TextFile& text) {
  if (!text.sawCarriageReturn) return;
  text.sawCarriageReturn = false;
  char byte = 0;
  if (PeekByte(text, byte) && byte == '\n') ++text.position;
}

// Writes the pending output; keepPartial leaves a last piece shorter than
// a whole buffer for later. False (code pending) when a write failed.
bool FlushText(TextFile& text, bool keepPartial) {
  std::size_t start = 0;
  while (text.buffer.size() - start >= (keepPartial ? TextBufferSize : 1)) {
    const std::size_t piece = std::min(TextBufferSize, text.buffer.size() - start);
    WriteBinary(text.file, text.buffer.data() + start, static_cast<std::uint16_t>(piece));
    if (PeekIoResult() != 0) {
      text.buffer.clear();
      return false;
    }
    start += piece;
  }
  text.buffer.erase(0, start);
  return true;
}

// True when the file is open in the wanted direction; otherwise the result
// code says what is wrong.
bool ReadyFor(TextFile& text, bool writing) {
  if (text.file.handle < 0) {
    SetIoResult(FileNotOpen);
    return false;
  }
  if (text.writing != writing) {
    SetIoResult(writing ? NotOpenForOutput : NotOpenForInput);
    return false;
  }
  SetIoResult(0);
  return true;
}

}  // namespace

void OpenTextForReading(TextFile& text, std::string_view dosName) {
  ResetText(text, false);
  OpenBinaryForReading(text.file, dosName);
}

void CreateTextForWriting(TextFile& text, std::string_view dosName) {
  ResetText(text, true);
  CreateBinary(text.file, dosName);
  text.buffer.reserve(TextBufferSize + 256);
}

std::string ReadTextLine(TextFile& text, std::size_t maxLength) {
  std::string line;
  if (!ReadyFor(text, false)) return line;
  SkipLineFeedAfterCarriageReturn(text);
  text.stoppedAtEndMark = false;
  char byte = 0;
  while (PeekByte(text, byte)) {
    if (byte == EndOfFileMark) {  // left in place: the file ends here for good
      text.stoppedAtEndMark = true;
      break;
    }
    ++text.position;
    if (byte == '\r') {
      text.sawCarriageReturn = true;
      break;
    }
    if (byte == '\n') break;
    if (line.size() < maxLength) line += byte;
  }
  return line;
}

bool AtEndText(TextFile& text) {
  if (!ReadyFor(text, false)) return true;
  SkipLineFeedAfterCarriageReturn(text);
  char byte = 0;
  return !PeekByte(text, byte) || byte == EndOfFileMark;
}

bool SkipEndOfFileMark(TextFile& text) {
  if (!ReadyFor(text, false)) return false;
  SkipLineFeedAfterCarriageReturn(text);
  char byte = 0;
  if (!PeekByte(text, byte) || byte != EndOfFileMark) return false;
  ++text.position;
  return true;
}

void WriteTextLine(TextFile& text, std::string_view line) {
  if (!ReadyFor(text, true)) return;
  if (text.file.writeFailed) {
    // The replacement is lost already; later lines only repeat the failure.
    SetIoResult(DiskFull);
    return;
  }
  text.buffer.append(line);
  text.buffer.append("\r\n");
  FlushText(text, true);
}

void CloseText(TextFile& text) {
  if (text.file.handle < 0) return SetIoResult(FileNotOpen);
  std::uint16_t code = 0;
  if (text.writing && !text.file.writeFailed && !FlushText(text, false)) code = PeekIoResult();
  CloseBinary(text.file);
  if (code == 0) code = PeekIoResult();
  ResetText(text, false);
  SetIoResult(code);
}

bool GetFileTime(const TextFile& text, std::uint32_t& packed) {
  return GetFileTime(text.file, packed);
}

bool SetFileTime(TextFile& text, std::uint32_t packed) {
  return SetFileTime(text.file, packed);
}

}  // namespace quentaro::platform
