// A temporary drive C: for fuzz targets that read and write real files. The
// folder is removed when the fuzzer ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/option_store.h"
#include "platform/files.h"

namespace quentaro::fuzzing {

// The host folder of drive C:, made once when the fuzzer starts.
inline std::string FuzzDriveRoot;

inline void RemoveFuzzDrive() {
  if (FuzzDriveRoot.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(FuzzDriveRoot, ignored);
  FuzzDriveRoot.clear();
}

inline std::string MapFuzzDrive() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quentaro-fuzz-XXXXXX";
  const char* root = mkdtemp(pattern.data());
  if (root == nullptr) abort();
  // The drive layer takes the current drive and directory at its start and
  // works with host paths from then on, so the fuzzer goes back to where it
  // was started: its corpus folders and crash files are named from there.
  const std::filesystem::path started = std::filesystem::current_path();
  if (chdir(root) != 0) abort();
  setenv("QUENTARO_DRIVES", (std::string("C=") + root).c_str(), 1);
  setenv("QUENTARO_PATH", "", 1);
  std::string error;
  if (!platform::InitDrives(error)) abort();
  if (chdir(started.c_str()) != 0) abort();
  return root;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) abort();
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
  std::fclose(f);
  return bytes;
}

// The lines of a text as a DOS text reader sees them: CR LF, a lone CR and
// a lone LF each end a line.
inline std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

inline void Check(bool condition) {
  if (!condition) abort();
}

// Clears the option store and takes the first four bytes (fewer when the
// input is shorter) as the states of options A..Z, bit 0 for A; returns how
// many bytes were taken. The bits above Z are the caller's to use.
inline size_t TakeOptionStates(const uint8_t* data, size_t size, uint32_t& bits) {
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  bits = 0;
  const size_t head = size < 4 ? size : 4;
  std::memcpy(&bits, data, head);
  for (int i = 0; i < OptionCount; ++i) OptionStore.options[i].flag = (bits >> i) & 1;
  return head;
}

}  // namespace quentaro::fuzzing

// Every target that uses this header works on a drive of its own, and
// takes it away again at the end of the run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quentaro::fuzzing::FuzzDriveRoot = quentaro::fuzzing::MapFuzzDrive();
  std::atexit(quentaro::fuzzing::RemoveFuzzDrive);
  return 0;
}
