// QUENTARO: keeps alternative DOS boot configurations.
#include <iostream>
#include <string>

#include "core/driver.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host/backend.h"

int main(int argc, char** argv) {
  using namespace quentaro;
  // A non-empty text is all such a call wants: it is printed and the run ends with 0 before any
  // drive is set up.
  const std::string information = InformationRequestText(argc, argv);
  if (!information.empty()) {
    std::cout << information;
    return 0;
  }

  platform::SetProgramArguments(argc, argv);
  std::string driveError;
  // When the drives cannot be set up, the run ends with 1, before the backend and the driver
  // start.
  if (!platform::InitDrives(driveError)) {
    std::cerr << "quentaro: " << driveError << '\n';
    return 1;
  }
  platform::InstallHostBackend();
  RunDriver();
}
