// A test fixture for runs of the real program on one drive: C: is a new
// temporary folder, the current directory and the whole DOS PATH; the folder
// goes again after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/host_files.h"
#include "e2e/run_binary.h"

namespace quentaro::e2e {

// Loads the tests' fault-injection library into the program, with the
// variable that chooses its fault.
inline void AddFaultInjection(RunOptions& options, const std::string& variable,
                              const std::string& value) {
  options.environment["LD_PRELOAD"] = QUENTARO_FAULT_LIBRARY;
  options.environment[variable] = value;
  options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
}

class DriveTest : public testing::Test {
 protected:
  // prefix names the temporary folder, so a test's leftovers can be told.
  explicit DriveTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    root_ = MakeTempFolder(prefix_);
    options_.workingDirectory = root_;
    options_.environment["QUENTARO_DRIVES"] = "C=" + root_;
    options_.environment["QUENTARO_PATH"] = "C:\\";
  }
  void TearDown() override { RemoveFolderTree(root_); }

  // The host path of a name in the drive's root.
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void InjectFaults(const std::string& variable, const std::string& value) {
    AddFaultInjection(options_, variable, value);
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, options_);
  }

  std::string root_;
  RunOptions options_;

 private:
  std::string prefix_;
};

}  // namespace quentaro::e2e
