#include "platform/host/files/image/image_probe.h"

namespace quentaro::platform {

bool ProbeImageDrive(const std::string&, ImageLocation&, std::string&) {
  return false;
}

bool ImageHeldByVirtualMachine(const std::string&) {
  return false;
}

}  // namespace quentaro::platform
