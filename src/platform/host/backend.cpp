#include "platform/host/backend.h"

namespace quentaro::platform {

// Until the terminal backend exists the defaults of each service stay.
void InstallHostBackend() {}

}  // namespace quentaro::platform
