// Shared by the binary and the text file code of the host file layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace quentaro::platform {

// The pending result code, read without clearing it, and set.
std::uint16_t PeekIoResult();
void SetIoResult(std::uint16_t code);

// Opens an existing file for reading only (text files are never written in
// place).
void OpenBinaryForReading(BinaryFile& file, std::string_view dosName);

// Removes the unfinished copies of safe replacements; safe inside a signal
// handler (a fatal signal must not leave them behind either).
void DiscardPendingReplacementsFromSignal();

}  // namespace quentaro::platform
