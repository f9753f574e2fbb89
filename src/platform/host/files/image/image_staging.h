// The run's staging folder, where the host copies of image drives' files
// live (image_staging.cpp; ImageStagingRoot and RemoveImageStaging are in
// image_drive.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::platform {

// Makes the folders of path below the staging folder; false when one cannot be made.
bool MakeFolders(const std::string& path);

// The host folder of a directory (DOS names below the root) of an image drive.
std::string HostFolderOf(std::uint8_t drive, const std::vector<std::string>& folder);

// Removes the copies of one image drive's files.
void RemoveStagingCopiesOf(std::uint8_t drive);

// Removes the staging folder with every copy in it and gives up its lock;
// false when the run made none.
bool RemoveStagingFolder();

}  // namespace quentaro::platform
