// Read-only files of fixed-size records that belong to the program itself
// (the help file). They are read unchecked: nothing here leaves a result
// code, so the I/O check of the data file never sees what happened here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quentaro::platform {

struct RecordFile {
  int handle = -1;  // host descriptor, -1 when not open
  std::uint16_t recordSize = 1;
  std::uint32_t position = 0;  // the record the next read gets
};

// Opens a file of the program's own for reading only: the name in the
// current directory of the current drive first, then in the folders where
// the build and the installation put the program's data (share/quentaro
// beside the program and above it). False when none can be opened.
bool OpenProgramFile(RecordFile& file, std::string_view dosName, std::uint16_t recordSize);

// The host path of the file OpenProgramFile would open (the first regular
// file of that name in the same places), or "" when there is none.
std::string ProgramFileHostPath(std::string_view dosName);

// Reads the record at the current position into buffer (recordSize bytes)
// and moves on to the next. A record that the file does not hold in full
// reads as zeros and answers false; the position moves on all the same.
bool ReadRecord(RecordFile& file, void* buffer);

inline void SeekRecord(RecordFile& file, std::uint32_t record) {
  file.position = record;
}
inline std::uint32_t RecordPosition(const RecordFile& file) {
  return file.position;
}

void CloseRecordFile(RecordFile& file);

// The folders searched after the current directory, in order and
// ":"-separated (for the user's guide and the tests): "<program folder>/share/
// quentaro" and "<the folder above it>/share/quentaro". The program folder
// comes from the system (/proc), or else from argv[0] (a path, or a name
// along PATH); without either it is the installation's data folder alone.
std::string ProgramDataFolders();

// What the program was started as (argv[0]), for ProgramDataFolders.
void RecordProgramName(std::string_view argv0);

}  // namespace quentaro::platform
