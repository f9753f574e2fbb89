// A temporary drive C: for fuzz targets that read and write real files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace quentaro::fuzzing {

inline std::string MapFuzzDrive() {
  char pattern[] = "/tmp/quentaro-fuzz-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (root == nullptr || chdir(root) != 0) abort();
  setenv("QUENTARO_DRIVES", (std::string("C=") + root).c_str(), 1);
  setenv("QUENTARO_PATH", "", 1);
  std::string error;
  if (!platform::InitDrives(error)) abort();
  return root;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// The host folder of drive C:, made once when the fuzzer starts.
inline std::string FuzzDriveRoot;

}  // namespace quentaro::fuzzing

// Every target that uses this header works on a drive of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quentaro::fuzzing::FuzzDriveRoot = quentaro::fuzzing::MapFuzzDrive();
  return 0;
}
