// The mtools programs as the image drive backend runs them: each one a child
// process started without a shell (argv as given), told to skip its checks
// of the file system's geometry and to read no configuration file, with its
// standard output and errors collected. Several can run side by side.
//
// A run has a time limit: a child that takes longer than
// QUENTARO_MTOOLS_TIMEOUT seconds (30 unless set) is killed with its process
// group, and one that this program no longer watches ends at twice as
// much CPU time. Each child holds the run locks the program holds (see
// LockDataFile), so that a next run waits for a child of a killed run until
// it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quentaro::platform {

struct MtoolsRun {
  std::vector<std::string> arguments;  // after "mtools -c": the subcommand first ("mdir", ...)
  int pid = -1;
  int outputPipe = -1;
  std::string output;     // standard output and standard error together
  int status = -1;        // exit status; -1 when it could not be started or did not end normally
  int gate = -1;          // a gated run: the write end of the pipe it reads its configuration from
  bool timedOut = false;  // killed at the time limit
};

// Whether "mtools" can be found along the host's PATH (no process is started).
bool MtoolsInstalled();

// The image argument of a run: "-i" and "image@@offset".
std::vector<std::string> ImageArguments(const std::string& imagePath, std::uint64_t offset);

// Starts every run, then waits for all of them; false when any did not
// succeed (its status says how).
bool RunMtools(std::vector<MtoolsRun>& runs);
bool RunMtools(MtoolsRun& run);

// The device error of a failed step: not ready (2) when one of its runs was
// killed at the time limit (the image did not answer), else a general
// failure (12).
int DeviceErrorOf(const std::vector<MtoolsRun>& runs);
int DeviceErrorOf(const MtoolsRun& run);

// A gated run is started ahead of the moment it may touch the image, so
// that its start-up overlaps the work before that moment. Its arguments name
// the image as drive "q:" (GatedDrivePath), which only its configuration
// defines, and mtools reads that configuration, from a pipe, before it
// opens any image: the run waits there until it is released with the
// image's definition, or cancelled. A run whose pipe is closed unwritten
// (cancelled, or this program killed) finds no drive "q:" and fails without
// touching any image.
bool GatedDriveCanName(const std::string& imagePath);  // no quote, backslash or newline
std::string GatedDrivePath(const std::vector<std::string>& components);  // "q:/UTIL/KELMAR.DAT"
bool StartGatedMtools(MtoolsRun& run);  // false when it could not be started
// Lets it go on with the image at imagePath (offset bytes in) and waits for
// it; whether it succeeded.
bool ReleaseGatedMtools(MtoolsRun& run, const std::string& imagePath, std::uint64_t offset);
// Ends it unreleased and waits for it.
void CancelGatedMtools(MtoolsRun& run);

// How many mtools processes this program has started. When QUENTARO_MTOOLS_TRACE
// names a file, each start also appends its arguments there as one line.
std::uint32_t MtoolsProcessCount();

}  // namespace quentaro::platform
