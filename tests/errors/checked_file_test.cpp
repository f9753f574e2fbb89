/*
 * Checks how an I/O result code becomes a table record, a report on stderr and, for some classes,
 * the end of the process, and how file handles behave once a call has failed. The lookup, the last
 * code, path and operation, and the error index are globals that outlive a test, so a case sets or
 * resets what it depends on before it looks. Stderr is captured around the calls to see whether a
 * report was made. Cases that end the process or change its limits run in a child. The file tests
 * work on a temporary drive C and compare the host's files afterwards.
 */
#include "errors/checked_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <vector>

#include "errors/error_boxes.h"
#include "platform/program.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using namespace testing_support;

// FindError returns nothing the test uses: it leaves its result in ErrorIndex, and FoundError
// reads the record chosen there, so the lookup has to come first. The index counts from 1. Codes
// 18 and 0 both land on record 35, whose message stops at "Code=" so that a report can add the
// number.
TEST(ErrorTableTest, FindErrorWalksToTheCatchAll) {
  struct LookUp {
    std::uint16_t code;
    std::uint16_t index;
    const char* message;
    std::uint8_t errorClass;
  };
  for (LookUp c :
       {LookUp{2, 1, "File not found", 1}, LookUp{4, 3, "Too many open files", 2},
        LookUp{101, 6, "Disk is full", 3}, LookUp{103, 8, "File not open", 4},
        LookUp{152, 14, "Device is not ready", 5}, LookUp{203, 27, "Not enough memory (RAM)", 6},
        LookUp{300, 34, "Nil pointer error", 6}, LookUp{18, 35, "Unknown error. Code=", 0},
        LookUp{0, 35, "Unknown error. Code=", 0}}) {
    FindError(c.code);
    EXPECT_EQ(ErrorIndex, c.index) << c.code;
    EXPECT_EQ(FoundError().message.Str(), c.message);
    EXPECT_EQ(FoundError().errorClass, c.errorClass);
  }
  // Operation names are indexed from 0 by the operation code itself, unlike ErrorIndex, which
  // counts from 1.
  EXPECT_EQ(OperationNames[2].Str(), "Open for Reading and Writing.");
  EXPECT_EQ(OperationNames[6].Str(), "Unknown.");
}

// The whole table, in its search order: the messages are what the boxes show
// and the codes are what the platform and the run-time errors produce.
TEST(ErrorTableTest, HoldsEveryRecordInOrder) {
  struct Row {
    std::uint16_t code;
    std::uint8_t errorClass;
    const char* message;
  };
  // Position matters as much as content, so a new record in the table needs its row here at the
  // same place. If the table grows without one, the last row is zero-filled and its message is a
  // null pointer.
  const Row expected[ErrorTableSize] = {
      {2, 1, "File not found"},
      {3, 1, "Path not found"},
      {4, 2, "Too many open files"},
      {5, 1, "File access denied"},
      {100, 3, "Disk file read error"},
      {101, 3, "Disk is full"},
      {102, 4, "File not assigned"},
      {103, 4, "File not open"},
      {104, 4, "File not open for input"},
      {105, 4, "File not open for output"},
      {106, 4, "Invalid numeric format"},
      {150, 5, "Disk is write-protected"},
      {151, 5, "Unknown unit ID"},
      {152, 5, "Device is not ready"},
      {153, 5, "Unknown command"},
      {154, 5, "Disk data error (CRC)"},
      {155, 5, "Bad req structure len"},
      {156, 5, "Disk seek error"},
      {157, 5, "Unknown disk media type"},
      {158, 5, "Disk sector not found"},
      {159, 5, "Printer is out of paper"},
      {160, 5, "Write fault error"},
      {161, 5, "Read fault error"},
      {162, 5, "Hardware failure"},
      {200, 6, "Division by zero"},
      {202, 6, "Stack overflow error"},
      {203, 6, "Not enough memory (RAM)"},
      {204, 6, "Invalid pointer operation"},
      {205, 6, "Floating point overflow"},
      {207, 6, "Floating point operation"},
      {208, 6, "Overlay mgr not installed"},
      {209, 6, "Overlay file read error"},
      {211, 6, "Abstract Object call"},
      {300, 6, "Nil pointer error"},
      {0, 0, "Unknown error. Code="},
  };
  for (int i = 0; i < ErrorTableSize; ++i) {
    EXPECT_EQ(ErrorTable[i].code, expected[i].code) << "record " << i + 1;
    EXPECT_EQ(ErrorTable[i].errorClass, expected[i].errorClass) << "record " << i + 1;
    EXPECT_EQ(ErrorTable[i].message.Str(), expected[i].message) << "record " << i + 1;
    // Every code but the catch-all's finds its own record.
    FindError(expected[i].code);
    // The loop counts from 0 and the index from 1: code 2 at i = 0 gives 1, and the final code 0
    // at i = 34 gives 35. A code listed twice would fail here, since one lookup cannot give two
    // indices.
    EXPECT_EQ(ErrorIndex, i + 1) << "code " << expected[i].code;
  }
}

TEST(ErrorTableTest, OperationNamesByCode) {
  const char* const expected[7] = {
      "Open file for Reading.",
      "Open file for Writing.",
      "Open for Reading and Writing.",
      "Read from file.",
      "Write to file.",
      "Close file.",
      "Unknown.",
  };
  for (int code = 0; code < 7; ++code)
    EXPECT_EQ(OperationNames[code].Str(), expected[code]) << code;
  // Ties the named constants to their places in the table, so reordering either one alone is
  // noticed.
  EXPECT_EQ(OperationNames[OpOpenForReading].Str(), expected[0]);
  EXPECT_EQ(OperationNames[OpRead].Str(), expected[3]);
  EXPECT_EQ(OperationNames[OpClose].Str(), expected[5]);
}

// The report holds 79 characters: a deeper path keeps its drive and its
// end, so the file that failed is still the one named.
TEST(RecordIoResultTest, LongPathsAreShortenedInTheMiddle) {
  // The folder is 75 characters, and "\KELMAR.DAT" makes 86, over the limit of 79. After "C:\...\"
  // the kept end starts at a whole folder name: from DRIVE_C the result has 72 characters, while
  // keeping MSDOS622 as well would give 81.
  const std::string folder =
      "C:\\MACHINES\\MSDOS622\\DRIVE_C\\UTILITIES\\BOOTCONF\\PROFILES\\" + std::string(18, 'N');
  EXPECT_EQ(ShortenedForReport(folder + "\\KELMAR.DAT"),
            "C:\\...\\DRIVE_C\\UTILITIES\\BOOTCONF\\PROFILES\\NNNNNNNNNNNNNNNNNN\\KELMAR.DAT");
  EXPECT_EQ(ShortenedForReport("C:\\SHORT\\KELMAR.DAT"), "C:\\SHORT\\KELMAR.DAT");
  // 3 + 65 + 11 = 79 characters, the longest path that is left as it is.
  const std::string exact = "C:\\" + std::string(65, 'X') + "\\KELMAR.DAT";
  ASSERT_EQ(exact.size(), 79u);
  EXPECT_EQ(ShortenedForReport(exact), exact);
  // With 103 characters and no later separator, the cut falls inside the name: the 7 characters of
  // "C:\...\" leave room for the last 72.
  const std::string oneLong = "C:\\" + std::string(100, 'Y');  // no separator to start at
  EXPECT_EQ(ShortenedForReport(oneLong), "C:\\...\\" + std::string(72, 'Y'));
  EXPECT_LE(ShortenedForReport(folder + "\\KELMAR.DAT").size(), 79u);

  testing::internal::CaptureStderr();
  RecordIoResult(5, folder + "\\KELMAR.DAT", OpOpenForReading, ReportErrors);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("quentaro: File: KELMAR.DAT\n"), std::string::npos) << report;
  EXPECT_NE(report.find("quentaro: Path: C:\\...\\DRIVE_C\\"), std::string::npos) << report;
}

// A result of 0 replaces only the last code. Path, operation and error index still describe the
// failure before it, so a later report can name the file that really failed.
TEST(RecordIoResultTest, SuccessKeepsTheEarlierFailure) {
  testing::internal::CaptureStderr();
  RecordIoResult(18, "C:\\DATA\\X.DAT", OpWrite, ReportErrors);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("Unknown error. Code=18"), std::string::npos) << report;

  // The path and operation differ from those of the failed write, so overwriting either one would
  // show in the checks below.
  RecordIoResult(0, "C:\\OTHER", OpRead, ReportErrors);
  EXPECT_EQ(LastIoCode, 0);
  EXPECT_EQ(LastIoPath.Str(), "C:\\DATA\\X.DAT");
  EXPECT_EQ(LastIoOperation, OpWrite);
  EXPECT_EQ(ErrorIndex, 35);
}

// The class of the code and the mode decide together. Class 1 (code 2) is silent when path errors
// are tolerated, but class 3 (101) and the unknown class 0 (18) are still reported in that mode.
// Class 5 (152) gives no report even in ReportAndEnd, and does not end the process there either,
// or the loop would not go on.
TEST(RecordIoResultTest, ModesAndClassesDecideTheReport) {
  struct ReportCase {
    std::uint16_t code;
    std::uint8_t mode;
    bool reported;
  };
  for (ReportCase c :
       {ReportCase{2, ToleratePathErrors, false}, ReportCase{5, ReportErrors, true},
        ReportCase{101, ToleratePathErrors, true}, ReportCase{152, ReportErrors, false},
        ReportCase{152, ReportAndEnd, false}, ReportCase{18, ToleratePathErrors, true}}) {
    testing::internal::CaptureStderr();
    RecordIoResult(c.code, "C:\\F", OpOpenForReading, c.mode);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(!report.empty(), c.reported) << c.code << " mode " << int(c.mode);
    // The code is recorded even when no report is made, so a caller can still find a silent
    // failure.
    EXPECT_EQ(LastIoCode, c.code);
  }
}

// Classes 2 and 4 (codes 4 and 103) end the process even in ReportErrors, while class 1 (code 2)
// needs ReportAndEnd. EXPECT_EXIT runs the call in a child, so the test program itself goes on.
TEST(RecordIoResultDeathTest, EndingClassesEndWithTheCode) {
  EXPECT_EXIT(RecordIoResult(4, "C:\\F", OpOpenForReading, ReportErrors),
              testing::ExitedWithCode(4), "Too many open files");
  EXPECT_EXIT(RecordIoResult(103, "C:\\F", OpClose, ReportErrors), testing::ExitedWithCode(103),
              "File not open");
  EXPECT_EXIT(RecordIoResult(2, "C:\\F", OpOpenForReading, ReportAndEnd),
              testing::ExitedWithCode(2), "File not found");
  // An exit status keeps only the low 8 bits of the code: 300 - 256 = 44.
  EXPECT_EXIT(RecordIoResult(300, "C:\\F", OpRead, ReportAndEnd), testing::ExitedWithCode(44),
              "Nil pointer error");
}

// Every operation code names its operation; a code outside the table is
// reported as the unknown operation.
TEST(IoErrorReportTest, NamesTheOperationOfEveryCode) {
  const char* const names[] = {"Open file for Reading.",
                               "Open file for Writing.",
                               "Open for Reading and Writing.",
                               "Read from file.",
                               "Write to file.",
                               "Close file.",
                               "Unknown."};
  struct Case {
    std::uint8_t operation;
    const char* name;
  };
  std::vector<Case> cases;
  for (std::uint8_t code = 0; code < 7; ++code) cases.push_back({code, names[code]});
  // 7 is the first code past the table and 255 the largest the byte can hold; both must give the
  // unknown name and not index beyond the array.
  cases.push_back({7, "Unknown."});
  cases.push_back({255, "Unknown."});
  for (const Case& c : cases) {
    // IoErrorReportText takes no arguments, so the last code, path and operation and the record
    // chosen by FindError have to be in place before the call.
    LastIoCode = 100;
    LastIoPath = "C:\\DATA\\KELMAR.DAT";
    LastIoOperation = c.operation;
    FindError(100);
    EXPECT_EQ(IoErrorReportText(), std::string("I/O Error: Disk file read error\nOperation: ") +
                                       c.name + "\nPath: C:\\DATA\\\nFile: KELMAR.DAT\n")
        << int{c.operation};
  }
  // The globals outlive this test; clearing the code keeps the made-up failure from reaching a
  // later one.
  LastIoCode = 0;
}

TEST(IoErrorReportTest, SplitsThePath) {
  struct SplitCase {
    const char* path;
    const char* directory;
    const char* file;
  };
  // The split comes after the last separator that still has a name behind it, so "C:\DATA\" gives
  // "C:\" and "DATA\". Without a backslash the drive colon serves, as in "D:X.DAT". The file part
  // is cut to 12 characters, the length of an 8.3 name, and an empty path gives two empty parts.
  for (SplitCase c : {SplitCase{"C:\\KELMAR.DAT", "C:\\", "KELMAR.DAT"},
                      SplitCase{"C:\\DATA\\", "C:\\", "DATA\\"},
                      SplitCase{"AVERYLONGFILENAME.TXT", "", "AVERYLONGFIL"},
                      SplitCase{"D:X.DAT", "D:", "X.DAT"}, SplitCase{"", "", ""},
                      SplitCase{"C:\\UTIL\\SUB\\KELMAR.DAT", "C:\\UTIL\\SUB\\", "KELMAR.DAT"}}) {
    std::string directory, file;
    SplitReportPath(c.path, directory, file);
    EXPECT_EQ(directory, c.directory) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

// Writes 1000 bytes with the file size limited to 100; ends with 0 when the
// write failed as "Disk is full".
void WriteBeyondFileSizeLimit(const char* name) {
  // Soft and hard limit are both 100, and an ordinary process cannot raise a hard limit again, so
  // this function must run in a child.
  struct rlimit limit = {100, 100};
  setrlimit(RLIMIT_FSIZE, &limit);
  CheckedFile file;
  OpenForWriting(file, name);
  const std::string block(1000, 'x');
  WriteBlock(file, block.data(), 1000);
  const bool failed = file.Failure == 101;
  CloseFile(file);                 // skipped: the handle failed
  platform::Halt(failed ? 0 : 1);  // every end removes the unfinished copy
}

class CheckedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    drives_ = MapTempDrives("C");
    LastIoCode = 0;
  }
  // Runs even when an ASSERT leaves the test body early, so the temporary drive is removed then
  // too.
  void TearDown() override { RemoveTempDrives(drives_); }
  TempDrives drives_;
};

// The read, the end check and the close run on a handle whose open failed. They must keep Failure
// at 2, leave the buffer alone and add no second report, which is why the capture spans the whole
// sequence. AtEnd answers true, so a loop that reads until the end stops.
TEST_F(CheckedFileTest, MissingFileGivesOneReportAndAFailedHandle) {
  CheckedFile file;
  char buffer[8] = {'k', 'e', 'e', 'p', 0, 0, 0, 0};
  testing::internal::CaptureStderr();
  OpenForReading(file, "MISSING.DAT");
  ReadBlock(file, buffer, 8);
  const bool atEnd = AtEnd(file);
  CloseFile(file);
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_EQ(file.Failure, 2);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(file.BlockSize, 8);  // the count still sets the block size
  EXPECT_EQ(std::string(buffer, 4), "keep");
  EXPECT_EQ(report,
            "quentaro: I/O Error: File not found\n"
            "quentaro: Operation: Open file for Reading.\n"
            "quentaro: Path: C:\\\n"  // a name without a drive: the folder it was looked for in
            "quentaro: File: MISSING.DAT\n");
}

TEST_F(CheckedFileTest, ShortReadIsNoFailure) {
  WriteHostFile(drives_.Path('C', "SHORT.DAT"), "abc");
  CheckedFile file;
  char buffer[10] = {};
  // The block size of 10 given at the open serves the ReadBlock below, which passes no count. The
  // file has 3 bytes, so Moved tells how much arrived, and the zeroed buffer ends the text after
  // "abc".
  OpenForReading(file, "SHORT.DAT", 10);
  ReadBlock(file, buffer);
  EXPECT_EQ(file.Failure, 0);
  EXPECT_EQ(file.Moved, 3);
  EXPECT_TRUE(AtEnd(file));
  CloseFile(file);
  EXPECT_EQ(file.Failure, 0);
  EXPECT_EQ(std::string(buffer), "abc");
}

TEST_F(CheckedFileTest, WriteThenReopenAfterFailure) {
  CheckedFile file;
  // The capture only keeps the expected report out of the test output; its text is dropped.
  testing::internal::CaptureStderr();
  OpenForReading(file, "NEW.DAT");
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(file.Failure, 2);

  OpenForWriting(file, "NEW.DAT");  // an open starts afresh
  EXPECT_EQ(file.Failure, 0);
  WriteBlock(file, "hello", 5);
  EXPECT_EQ(file.Moved, 5);
  WriteBlock(file, "", 0);  // a block of 0 moves nothing and succeeds
  EXPECT_EQ(file.Failure, 0);
  CloseFile(file);
  EXPECT_EQ(ReadHostFile(drives_.Path('C', "NEW.DAT")), "hello");
}

TEST_F(CheckedFileTest, ReadOnlyFileCannotBeOpenedForReading) {
  WriteHostFile(drives_.Path('C', "LOCKED.DAT"), "data");
  // The mode is changed after the file is written, since chmod needs an existing file. Mode 0444
  // still permits reading, yet the open is refused with 5, so callers cannot use OpenForReading on
  // a write-protected file.
  chmod(drives_.Path('C', "LOCKED.DAT").c_str(), 0444);
  CheckedFile file;
  testing::internal::CaptureStderr();
  OpenForReading(file, "LOCKED.DAT");
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(file.Failure, 5);
  EXPECT_NE(report.find("File access denied"), std::string::npos);
  EXPECT_NE(report.find("Open file for Reading."), std::string::npos);
}

TEST_F(CheckedFileTest, FullDiskIsAFailureAndKeepsThePreviousFile) {
  const std::string path = drives_.Path('C', "BIG.DAT");
  WriteHostFile(path, "previous contents");
  // In a child, so the file-size limit does not reach the rest of the tests.
  EXPECT_EXIT(WriteBeyondFileSizeLimit("BIG.DAT"), testing::ExitedWithCode(0), "Disk is full");
  EXPECT_EQ(ReadHostFile(path), "previous contents");
  // Comparing the whole folder listing, not just the one file, shows that the unfinished copy is
  // gone as well.
  EXPECT_EQ(ListHostFolder(drives_.Drive('C')), std::vector<std::string>{"BIG.DAT"});
}

// The close after a failure makes no check of its own (the one report was
// made), but it gives the descriptor back, and a file being written is
// dropped: the previous file stays, and no copy is left for the end of the
// program to remove.
TEST_F(CheckedFileTest, TheCloseAfterAFailureGivesTheDescriptorBackAndDropsTheCopy) {
  const std::string path = drives_.Path('C', "OLD.DAT");
  WriteHostFile(path, "previous contents");
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "written" : "read");
    CheckedFile file;
    if (writing) {
      OpenForWriting(file, "OLD.DAT");
      WriteBlock(file, "new", 3);
    } else {
      OpenForReading(file, "OLD.DAT");
    }
    ASSERT_EQ(file.Failure, 0);
    // The close sets the handle to -1, so the number has to be saved first to ask the system about
    // it afterwards.
    const int descriptor = file.Handle.handle;
    ASSERT_GE(descriptor, 0);
    file.Failure = 100;  // as a failed transfer leaves it, its report made
    testing::internal::CaptureStderr();
    CloseFile(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.Failure, 100);
    EXPECT_EQ(file.Handle.handle, -1);
    // Descriptor numbers are reused, so this check comes before the host file is read again, which
    // could open the same number.
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);  // closed
    EXPECT_EQ(ReadHostFile(path), "previous contents");
    EXPECT_EQ(ListHostFolder(drives_.Drive('C')), std::vector<std::string>{"OLD.DAT"});
  }
}

// A pipe or a device is no file of records: its open for reading is refused
// at once as access denied, and nothing waits on it (the pipe's writer stays
// silent; the child is ended after 10 s if it waits).
TEST_F(CheckedFileTest, ADeviceOrAPipeIsRefusedAtTheOpenWithoutWaiting) {
  ASSERT_EQ(mkfifo(drives_.Path('C', "PIPE.DAT").c_str(), 0644), 0);
  // On Linux, opening a pipe for reading and writing does not wait for a partner, as a write-only
  // open would. While this end stays open, a reader of the empty pipe would block instead of
  // seeing the end of the file.
  const int writer = open(drives_.Path('C', "PIPE.DAT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // The link leads to a device that delivers bytes without end, the opposite case to the silent
  // pipe.
  ASSERT_EQ(symlink("/dev/zero", drives_.Path('C', "ZERO.DAT").c_str()), 0);
  for (const char* name : {"PIPE.DAT", "ZERO.DAT"}) {
    SCOPED_TRACE(name);
    const int status = RunInChild([name] {
      alarm(10);
      CheckedFile file;
      char buffer[4] = {};
      std::freopen("/dev/null", "w", stderr);
      OpenForReading(file, name);
      ReadBlock(file, buffer, sizeof buffer);
      CloseFile(file);
      // The operation must still be the open: had the read made its own check, it would have
      // replaced it. The result goes back as an exit status because the child's globals and handle
      // are not visible in the parent.
      return file.Failure == 5 && file.Handle.handle == -1 && LastIoOperation == OpOpenForReading
                 ? 0
                 : 1;
    });
    EXPECT_EQ(status, 0);
  }
  // Closed only after both children have run, so the pipe had a writer throughout its case.
  close(writer);
}

}  // namespace
}  // namespace quentaro
