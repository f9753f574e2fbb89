// The host terminal backend: fills the video, keyboard and machine service
// slots with the real terminal. The terminal itself is taken over only when
// the program first shows something or waits for a key.
#pragma once

namespace quentaro::platform {

void InstallHostBackend();

}  // namespace quentaro::platform
