// An mtools in front of the real one, for tests that need mtools to fail,
// hang, be killed or tell what it saw at a chosen step: a shell script named
// mtools in a folder of the test's, which the test puts first on PATH. The
// script runs its body with the real mtools in $real (the program starts it
// as "mtools -c SUBCOMMAND ...", so "$2" is the subcommand); a body that
// does not exit ends in the real mtools, with the same arguments.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/fat_image.h"

namespace quentaro::testing_support {

// The installed mtools along PATH (as the tests found it), "" when none.
inline std::string RealMtools() {
  // A stand-in of another test (its second line says so) is not mtools.
  return FindAlongPath("mtools", "/usr/bin:/bin", "/usr/bin:/bin", [](const std::string& found) {
    std::ifstream script(found);
    std::string first, second;
    std::getline(script, first);
    std::getline(script, second);
    return second.find("stand-in") == std::string::npos;
  });
}

// Writes folder/mtools with body in front of the real mtools; false when
// there is no real one.
inline bool WriteMtoolsStandIn(const std::string& folder, const std::string& body) {
  const std::string real = RealMtools();
  if (real.empty()) return false;
  const std::string path = folder + "/mtools";
  std::ofstream script(path, std::ios::trunc);
  script << "#!/bin/sh\n# mtools stand-in of a test\nreal='" << real << "'\n"
         << body << "\nexec \"$real\" \"$@\"\n";
  script.close();
  return script.good() && chmod(path.c_str(), 0755) == 0;
}

}  // namespace quentaro::testing_support
