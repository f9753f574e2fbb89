// The run's staging folder, where the host copies of image drives' files
// live (image_staging.cpp; ImageStagingRoot and RemoveImageStaging are in
// image_drive.h).
#pragma once

#include <cstdint>
#include <string>

namespace quentaro::platform {

// Makes the folders of path below the staging folder; false when one cannot be made.
bool MakeFolders(const std::string& path);

// Removes the copies of one image drive's files.
void RemoveStagingCopiesOf(std::uint8_t drive);

// Removes the staging folder with every copy in it and gives up its lock;
// false when the run made none.
bool RemoveStagingFolder();

}  // namespace quentaro::platform
