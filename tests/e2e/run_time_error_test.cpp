// Run-time errors of the host end the real program through its exit chain,
// with the error's number as the status and a location.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include "e2e/drive_test.h"
#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"

namespace quentaro::e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::DataFile;

class FaultTest : public DriveTest {
 protected:
  FaultTest() : DriveTest("quentaro-fault") {}
  void SetUp() override {
    DriveTest::SetUp();
    options_.environment["LD_PRELOAD"] = QUENTARO_FAULT_LIBRARY;
    // The sanitizers' own handlers would report these faults in place of
    // the program's.
    options_.environment["ASAN_OPTIONS"] =
        "verify_asan_link_order=0:detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
        "handle_sigill=0:allocator_may_return_null=1";
    options_.environment["UBSAN_OPTIONS"] = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
  }
};

TEST_F(FaultTest, EachFaultEndsWithItsNumberAndALocation) {
  struct Fault {
    const char* kind;
    int status;
    const char* message;
  };
  const std::string data = DataFile::EveryByte(1).Bytes();
  for (const Fault& f :
       {Fault{"divide", 200, "Division by zero"}, Fault{"stack", 202, "Stack overflow error"},
        Fault{"memory", 203, "Not enough memory (RAM)"},
        Fault{"pointer", 204, "Invalid pointer operation"}}) {
#ifdef QUENTARO_SANITIZED_BINARY
    if (f.status == 203) continue;  // AddressSanitizer's operator new ends the run itself
#endif
    WriteWholeFile(Path("KELMAR.DAT"), data);
    options_.environment["QUENTARO_TEST_FAULT"] = f.kind;
    const RunResult run = RunProgram({"A-"}, options_);
    EXPECT_EQ(run.status, f.status) << f.kind;
    // The fatal-error lines take the place of the platform's own report.
    const std::string head =
        "quentaro: Fatal Error\nquentaro: Description: " + std::string(f.message) + "\n";
    EXPECT_EQ(run.err.substr(0, head.size()), head) << f.kind;
    EXPECT_TRUE(std::regex_match(run.err.substr(std::min(head.size(), run.err.size())),
                                 std::regex("quentaro: Location: [0-9A-F]{4}:[0-9A-F]{4}\n")))
        << run.err;
    // The run ended before anything was written.
    EXPECT_TRUE(ReadWholeFile(Path("KELMAR.DAT")) == data) << f.kind;
  }
}

}  // namespace
}  // namespace quentaro::e2e
