#include <gtest/gtest.h>

#include <cerrno>

#include "platform/host/files/file_internals.h"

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

}  // namespace
}  // namespace quentaro::platform
