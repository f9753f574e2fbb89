#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

// The DOS result codes that host errors become: missing file 2, missing
// folder 3, too many open files 4, access denied 5, read failure 100, no
// space or file too large 101.
TEST(IoResultsTest, HostErrorsBecomeDosCodes) {
  struct Case {
    const char* name;
    int error;
    std::uint16_t code;
  };
  const Case atOpen[] = {
      {"ENOTDIR", ENOTDIR, 3}, {"ENAMETOOLONG", ENAMETOOLONG, 3},
      {"ELOOP", ELOOP, 3},     {"EMFILE", EMFILE, 4},
      {"ENFILE", ENFILE, 4},   {"ENOSPC", ENOSPC, 101},
      {"EFBIG", EFBIG, 101},   {"EACCES", EACCES, 5},
      {"EPERM", EPERM, 5},     {"EISDIR", EISDIR, 5},
      {"ETXTBSY", ETXTBSY, 5},
#ifdef EDQUOT
      {"EDQUOT", EDQUOT, 101},
#endif
  };
  for (const Case& c : atOpen) EXPECT_EQ(NameErrorCode(c.error, "/x"), c.code) << c.name;
  // A missing name: the file when its folder is there, else the path.
  EXPECT_EQ(NameErrorCode(ENOENT, "/quentaro-no-such-file"), 2);
  EXPECT_EQ(NameErrorCode(ENOENT, "/quentaro-no-such-folder/FILE"), 3);

  EXPECT_EQ(ReadErrorCode(EIO), 100);
  EXPECT_EQ(ReadErrorCode(EISDIR), 5);
  EXPECT_EQ(WriteErrorCode(ENOSPC), 101);
  EXPECT_EQ(WriteErrorCode(EFBIG), 101);
  EXPECT_EQ(WriteErrorCode(EBADF), 105);

  EXPECT_EQ(RenameErrorCode(ENOSPC), 101);
  EXPECT_EQ(RenameErrorCode(ENOENT), 3);
  EXPECT_EQ(RenameErrorCode(ENOTDIR), 3);
  EXPECT_EQ(RenameErrorCode(EACCES), 5);
  EXPECT_EQ(RenameErrorCode(EXDEV), 5);
}

class HostCauseTest : public testing_support::TempDrivesTest {};

// Beside its code a failure keeps the host file and the host's reason, with
// the mend where it is plain; a missing name has none (the DOS words say
// it), and a cause is taken once.
TEST_F(HostCauseTest, AFailureKeepsItsHostFileAndReason) {
  MakeDirectory("c/KELMAR.DAT");
  WriteHostFile("c/CONFIG.SYS", "x");
  chmod(Host("c/CONFIG.SYS").c_str(), 0444);
  MapDrives("C=c", "c");
  const std::string folder = std::filesystem::canonical(Host("c")).string();
  struct Case {
    const char* what;
    const char* dosName;
    bool create;
    std::uint16_t code;
    std::string hostPath, reason, hint;
  };
  const Case cases[] = {
      {"a file that may only be read, opened to write", "C:\\CONFIG.SYS", false, 5,
       folder + "/CONFIG.SYS", "permission denied", "chmod u+w " + folder + "/CONFIG.SYS"},
      {"the same, replaced", "C:\\CONFIG.SYS", true, 5, folder + "/CONFIG.SYS", "permission denied",
       "chmod u+w " + folder + "/CONFIG.SYS"},
      {"a folder where the file belongs", "C:\\KELMAR.DAT", false, 5, folder + "/KELMAR.DAT",
       "is a directory", ""},
      {"a missing file", "C:\\AUTOEXEC.BAT", false, 2, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryFile file;
    if (c.create) {
      CreateBinary(file, c.dosName);
    } else {
      OpenBinaryExisting(file, c.dosName);
    }
    ASSERT_EQ(FetchIoResult(), c.code);
    // A success in between leaves the failure's cause.
    std::uint8_t attributes = 0;
    EXPECT_TRUE(GetFileAttributes("C:\\", attributes));
    FetchIoResult();
    const HostCause cause = TakeHostCause();
    EXPECT_EQ(cause.code, c.hostPath.empty() ? 0 : c.code);
    EXPECT_EQ(cause.hostPath, c.hostPath);
    EXPECT_EQ(cause.reason, c.reason);
    EXPECT_EQ(cause.hint, c.hint);
    EXPECT_EQ(TakeHostCause().code, 0);  // told once
  }
  chmod(Host("c/CONFIG.SYS").c_str(), 0644);
}

}  // namespace
}  // namespace quentaro::platform
