// The mtools programs as the image drive backend runs them: each one a child
// process started without a shell (argv as given), told to skip its checks
// of the file system's geometry and to read no configuration file, with its
// standard output and errors collected. Several can run side by side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::platform {

struct MtoolsRun {
  std::vector<std::string> arguments;  // after "mtools -c": the subcommand first ("mdir", ...)
  int pid = -1;
  int outputPipe = -1;
  std::string output;  // standard output and standard error together
  int status = -1;     // exit status; -1 when it could not be started or did not end normally
};

// Whether "mtools" can be found along the host's PATH (no process is started).
bool MtoolsInstalled();

// The image argument of a run: "-i" and "image@@offset".
std::vector<std::string> ImageArguments(const std::string& imagePath, std::uint64_t offset);

// Starts every run, then waits for all of them; false when any did not
// succeed (its status says how).
bool RunMtools(std::vector<MtoolsRun>& runs);
bool RunMtools(MtoolsRun& run);

// How many mtools processes this program has started. When QUENTARO_MTOOLS_TRACE
// names a file, each start also appends its arguments there as one line.
std::uint32_t MtoolsProcessCount();

}  // namespace quentaro::platform
