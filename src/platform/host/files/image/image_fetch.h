// The host copies of an image's files that the run reads (image_fetch.cpp).
#pragma once

#include <cstdint>

#include "platform/host/files/drives.h"

namespace quentaro::platform {

// The run will read file: it is fetched with the first file that is opened.
void ImageExpect(const DriveFile& file);

// Fetches file into the staging folder (once per run), with the files the
// run said it will read that have no copy yet. Returns 0 or the result code.
std::uint16_t ImageReadyForReading(const DriveFile& file);

}  // namespace quentaro::platform
