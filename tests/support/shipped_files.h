// The source tree's own files that tests read (the shipped help texts), found
// through the folder the build was configured from, so that the test binary
// passes from whatever folder it is started in.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace quentaro::testing_support {

inline std::string SourceTreePath(const std::string& relative) {
  return std::string(QUENTARO_SOURCE_DIR) + "/" + relative;
}

// The shipped help source's bytes; empty when it cannot be read.
inline std::string ShippedHelpSource() {
  std::ifstream in(SourceTreePath("data/help/quentaro-help.txt"), std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  return source.str();
}

}  // namespace quentaro::testing_support
