// DOS text files over the binary file layer: 4096-byte buffers, CR LF line
// ends on output, and on input every DOS line-end convention plus Ctrl+Z as
// the end of the file. Bytes are passed through as they are.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"

namespace quentaro::platform {

namespace {

// Both directions move pieces that grow with what the file has moved so far:
// 4096 bytes at first, so that a small template costs little and a failed
// write shows within the first lines, then up to 32768 bytes.
constexpr std::size_t TextBufferSize = 4096;
constexpr std::size_t LargePieceSize = 32768;

constexpr char EndOfFileMark = 26;  // Ctrl+Z

std::size_t PieceSize(const TextFile& text) {
  return std::clamp(text.moved, TextBufferSize, LargePieceSize);
}

void ResetText(TextFile& text, bool writing) {
  text.writing = writing;
  text.buffer.clear();
  text.position = 0;
  text.moved = 0;
  text.sawCarriageReturn = false;
  text.atPhysicalEnd = false;
  text.stoppedAtEndMark = false;
}

// Refills the read-ahead; false at the physical end or on a read failure
// (whose code stays pending), after which the file reads as ended.
bool FillBuffer(TextFile& text) {
  if (text.atPhysicalEnd) return false;
  const std::size_t piece = PieceSize(text);
  text.buffer.resize(piece);
  const std::uint16_t moved =
      ReadBinary(text.file, text.buffer.data(), static_cast<std::uint16_t>(piece));
  const bool failed = PeekIoResult() != 0;
  text.buffer.resize(failed ? 0 : moved);
  text.position = 0;
  if (failed || moved == 0) {
    text.atPhysicalEnd = true;
    return false;
  }
  text.moved += moved;
  return true;
}

bool PeekByte(TextFile& text, char& byte) {
  if (text.position >= text.buffer.size() && !FillBuffer(text)) return false;
  byte = text.buffer[text.position];
  return true;
}

// The first CR, LF or Ctrl+Z in [from, to), or to. Those are the only bytes
// below 27 that matter, so eight bytes at a time are first tested for any
// byte below 27 at all; most words of a template have none.
const char* FindLineEnd(const char* from, const char* to) {
  constexpr std::uint64_t Ones = 0x0101010101010101u;
  constexpr std::uint64_t HighBits = 0x8080808080808080u;
  while (to - from >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    if (((word - Ones * (EndOfFileMark + 1)) & ~word & HighBits) != 0) break;
    from += 8;
  }
  for (; from != to; ++from) {
    const auto byte = static_cast<unsigned char>(*from);
    if (byte <= EndOfFileMark && (byte == '\r' || byte == '\n' || byte == EndOfFileMark)) break;
  }
  return from;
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
  for (;;) {
    const std::size_t whole = PieceSize(text);
    if (text.buffer.size() - start < (keepPartial ? whole : 1)) break;
    const std::size_t piece = std::min(whole, text.buffer.size() - start);
    WriteBinary(text.file, text.buffer.data() + start, static_cast<std::uint16_t>(piece));
    if (PeekIoResult() != 0) {
      text.buffer.clear();
      return false;
    }
    start += piece;
    text.moved += piece;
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
  text.buffer.reserve(LargePieceSize + 256);
}

std::string ReadTextLine(TextFile& text, std::size_t maxLength) {
  std::string line;
  ReadTextLineInto(text, maxLength, line);
  return line;
}

void ReadTextLineInto(TextFile& text, std::size_t maxLength, std::string& line) {
  line.clear();
  if (!ReadyFor(text, false)) return;
  SkipLineFeedAfterCarriageReturn(text);
  text.stoppedAtEndMark = false;
  for (;;) {
    if (text.position >= text.buffer.size() && !FillBuffer(text)) return;
    const char* start = text.buffer.data() + text.position;
    const char* end = text.buffer.data() + text.buffer.size();
    const char* stop = FindLineEnd(start, end);
    const std::size_t length = static_cast<std::size_t>(stop - start);
    line.append(start, std::min(length, maxLength - std::min(maxLength, line.size())));
    text.position += length;
    if (stop == end) continue;     // the line goes on in the next read
    if (*stop == EndOfFileMark) {  // left in place: the file ends here for good
      text.stoppedAtEndMark = true;
      return;
    }
    ++text.position;
    text.sawCarriageReturn = *stop == '\r';
    return;
  }
}

bool AtEndText(TextFile& text) {
  if (!ReadyFor(text, false)) return true;
  SkipLineFeedAfterCarriageReturn(text);
  char byte = 0;
  return !PeekByte(text, byte) || byte == EndOfFileMark;
}

std::uint16_t ReadTextLinesToEnd(TextFile& text, std::size_t maxLength,
                                 std::vector<std::string>& lines) {
  std::uint16_t code = 0;
  do {
    lines.push_back(ReadTextLine(text, maxLength));
    code = FetchIoResult();
  } while (code == 0 && !AtEndText(text));
  return code;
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
