// The folder drive backend: a DOS drive whose files are the files of a host
// directory, so the file layer works on them where they are.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/files/drives.h"

namespace quentaro::platform {

// The backend's record (see drives.h).
extern const DriveBackend FolderDriveBackend;

// Maps drive to the host directory root, taken as it is (a canonical path
// such as the host's current directory).
void MapFolderDrive(std::uint8_t drive, const std::string& root);

}  // namespace quentaro::platform
