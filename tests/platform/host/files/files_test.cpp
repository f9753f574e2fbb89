/*
 * Runs the DOS file layer on real folders of the host and compares its answers with what the host
 * file system then holds. Each test starts with C: mapped to the temporary folder "c", which is
 * also the current directory, so a bare name such as DATA.BIN lands there. File calls leave a
 * result code that FetchIoResult returns and clears, so it is fetched right after the step it
 * belongs to. A created file is written to a hidden copy that CloseBinary moves over the target.
 * Steps that change the user or a limit, or that might wait, run in a child process.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/host/files/file_internals.h"
#include "platform/record_files.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

class FilesTest : public testing_support::TempDrivesTest {
 protected:
  void SetUp() override {
    TempDrivesTest::SetUp();
    MapDrives("C=c", "c");
  }

  // Writes bytes to a new or replaced file through the file layer.
  std::uint16_t Save(const char* dosName, const std::string& bytes) {
    // The first failure wins: a failed create returns at once, while a failed write still closes
    // the file and then reports the write's code, not that of the close.
    BinaryFile file;
    CreateBinary(file, dosName);
    std::uint16_t code = FetchIoResult();
    if (code != 0) return code;
    // The length is passed as 16 bits, so bytes may hold at most 65535 characters.
    WriteBinary(file, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    code = FetchIoResult();
    CloseBinary(file);
    const std::uint16_t closeCode = FetchIoResult();
    return code != 0 ? code : closeCode;
  }

  // Uses lstat, so a symbolic link reports its own mode and not that of its target; the S_ISLNK
  // checks depend on this. For a missing entry the zeroed struct gives 0.
  mode_t ModeOf(const std::string& relative) {
    struct stat info = {};
    lstat(Host(relative).c_str(), &info);
    return info.st_mode;
  }
};

// ---- Attributes and directory search ---------------------------------------

TEST_F(FilesTest, AttributesComeFromTheHostFile) {
  WriteHostFile("c/PLAIN.TXT", "x");
  WriteHostFile("c/.hidden", "x");
  WriteHostFile("c/LOCKED.TXT", "x");
  chmod(Host("c/LOCKED.TXT").c_str(), 0444);
  MakeDirectory("c/Dir");
  struct Case {
    const char* dosName;
    std::uint8_t attributes;
  };
  const Case cases[] = {
      {"plain.txt", 0},
      {".HIDDEN", AttrHidden},
      {"locked.txt", AttrReadOnly},  // even for the super-user
      {"DIR", AttrDirectory},
  };
  for (const Case& c : cases) {
    // Starts with all bits set, so the expected 0 for PLAIN.TXT can only come from the call.
    std::uint8_t attributes = 0xFF;
    EXPECT_TRUE(GetFileAttributes(c.dosName, attributes)) << c.dosName;
    EXPECT_EQ(attributes, c.attributes) << c.dosName;
    EXPECT_EQ(FetchIoResult(), 0) << c.dosName;
  }
  std::uint8_t attributes = 0;
  // A missing name in a folder that exists gives 2; a missing folder on the way gives 3.
  EXPECT_FALSE(GetFileAttributes("NONE.TXT", attributes));
  EXPECT_EQ(FetchIoResult(), 2);
  EXPECT_FALSE(GetFileAttributes("NODIR\\NONE.TXT", attributes));
  EXPECT_EQ(FetchIoResult(), 3);
}

// Read-only follows the permission class of the user: owner, group, other.
// Run as an ordinary user in a child, which needs the super-user to set up.
TEST_F(FilesTest, ReadOnlyFollowsThePermissionClassOfTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to change owners";
  // Plain numbers are enough here: chown and setuid need no account with that id.
  constexpr uid_t User = 54321;
  constexpr gid_t Group = 54322;
  struct Case {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool readOnly;
  };
  // Only one octal digit counts for each file. GROUP.TXT, mode 0464, belongs to root and to the
  // user's group, so the middle 6 applies and it is writable, though the owner's and the others'
  // digits are 4.
  const Case cases[] = {
      {"OWNER.TXT", User, 0, 0466, true},  // the owner's bits decide, not the others'
      {"OWNERW.TXT", User, 0, 0644, false}, {"GROUP.TXT", 0, Group, 0464, false},
      {"GROUPR.TXT", 0, Group, 0646, true}, {"OTHER.TXT", 0, 0, 0446, false},
      {"OTHERR.TXT", 0, 0, 0664, true},
  };
  // The ordinary user must be able to pass through the temporary folder to reach the files in it.
  chmod(base_.c_str(), 0755);
  chmod(Host("c").c_str(), 0777);
  for (const Case& c : cases) {
    WriteHostFile(std::string("c/") + c.name, "x");
    ASSERT_EQ(chown(Host(std::string("c/") + c.name).c_str(), c.owner, c.group), 0);
    chmod(Host(std::string("c/") + c.name).c_str(), c.mode);
  }
  const int status = testing_support::RunInChild([&cases] {
    // The user id is given up last, since after setuid the process could no longer change its
    // groups. The supplementary groups are emptied so that no inherited one puts the child in
    // another permission class.
    if (setgroups(0, nullptr) != 0 || setgid(Group) != 0 || setuid(User) != 0) return 90;
    int failures = 0;
    for (const Case& c : cases) {
      std::uint8_t attributes = 0;
      if (!GetFileAttributes(c.name, attributes)) return 91;
      // The pointer difference is the index of the case, so GROUPR.TXT, case 3, sets bit 3, or 8.
      // Six cases give at most 63, which keeps the mask apart from 90 and 91.
      if (((attributes & AttrReadOnly) != 0) != c.readOnly) failures |= 1 << (&c - cases);
      BinaryFile file;
      OpenBinaryExisting(file, c.name);
      // The attribute must agree with a real open: OpenBinaryExisting also asks for write access
      // and gives 5 on a read-only file.
      if ((FetchIoResult() == 5) != c.readOnly) failures |= 1 << (&c - cases);
      // A refused open leaves the handle at -1, and closing that would only raise 103.
      if (file.handle >= 0) CloseBinary(file);
    }
    return failures;
  });
  EXPECT_EQ(status, 0) << "bit i set: case i went wrong";
}

// Mode 0644 lets the owner write, which is enough for the super-user not to see the file as
// read-only; with 0444, where nobody may write, the attribute is set even for root.
TEST_F(FilesTest, TheSuperUserMayWriteWhatAnyoneMayWriteAndKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the super-user";
  WriteHostFile("c/THEIRS.DAT", "old");
  ASSERT_EQ(chown(Host("c/THEIRS.DAT").c_str(), 54321, 54322), 0);
  chmod(Host("c/THEIRS.DAT").c_str(), 0644);
  std::uint8_t attributes = 0xFF;
  ASSERT_TRUE(GetFileAttributes("THEIRS.DAT", attributes));
  EXPECT_EQ(attributes, 0);
  // The new contents arrive in another file, made by root. The owner, group and mode checked below
  // therefore hold only if they are carried over from the old file.
  ASSERT_EQ(Save("THEIRS.DAT", "new"), 0);
  struct stat info = {};
  ASSERT_EQ(stat(Host("c/THEIRS.DAT").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 54321u);
  EXPECT_EQ(info.st_gid, 54322u);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadHostFile("c/THEIRS.DAT"), "new");
}

// The second argument lists the special kinds that the search may accept as well: hidden entries
// and folders are found only when their bit is given, while a read-only file needs no bit.
TEST_F(FilesTest, FindEntryAdmitsOnlyWhatIsAllowed) {
  WriteHostFile("c/PLAIN.TXT", "x");
  WriteHostFile("c/LOCKED.TXT", "x");
  chmod(Host("c/LOCKED.TXT").c_str(), 0444);
  WriteHostFile("c/.hidden", "x");
  MakeDirectory("c/DIR");
  EXPECT_TRUE(FindEntry("plain.txt", 0));
  EXPECT_TRUE(FindEntry("LOCKED.TXT", 0));  // read-only files count
  EXPECT_FALSE(FindEntry(".hidden", 0));
  EXPECT_TRUE(FindEntry(".hidden", AttrHidden));
  EXPECT_FALSE(FindEntry("DIR", 0));
  EXPECT_TRUE(FindEntry("DIR", AttrDirectory));
  EXPECT_FALSE(FindEntry("NONE.TXT", 0));
  EXPECT_EQ(FetchIoResult(), 0);  // a yes-or-no question leaves no result behind
}

// ---- Binary files ----------------------------------------------------------

TEST_F(FilesTest, BinaryFilesReadWhatWasWrittenWithShortReadsAtTheEnd) {
  ASSERT_EQ(Save("data.bin", "0123456789"), 0);
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "0123456789");  // created in upper case

  BinaryFile file;
  OpenBinaryExisting(file, "DATA.BIN");
  ASSERT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(file.name, "DATA.BIN");
  char buffer[16] = {};
  EXPECT_FALSE(AtEndBinary(file));
  EXPECT_EQ(ReadBinary(file, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The filler shows where the short read stopped. Of ten bytes four are gone, so six arrive, and
  // the seventh place must still hold '#'.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(ReadBinary(file, buffer, 16), 6);  // a short read is no error
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(std::string(buffer, 7), "456789#");
  EXPECT_TRUE(AtEndBinary(file));
  EXPECT_EQ(ReadBinary(file, buffer, 16), 0);
  EXPECT_EQ(FetchIoResult(), 0);
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 0);
}

// The end comes exactly after the last byte: not one byte before it.
TEST_F(FilesTest, BinaryEndIsAfterTheLastByte) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
    ASSERT_EQ(Save("END.BIN", std::string(size, 'x')), 0);
    BinaryFile file;
    OpenBinaryExisting(file, "END.BIN");
    ASSERT_EQ(FetchIoResult(), 0);
    char buffer[16] = {};
    // Runs up to and including size, so the end itself is tested too. With size 0 the only pass is
    // at position 0, where the end must be reported before any read.
    for (std::size_t position = 0; position <= size; ++position) {
      EXPECT_EQ(AtEndBinary(file), position == size) << "size " << size << ", at " << position;
      if (position < size) {
        ASSERT_EQ(ReadBinary(file, buffer, 1), 1);
      }
    }
    CloseBinary(file);
    EXPECT_EQ(FetchIoResult(), 0);
  }
}

TEST_F(FilesTest, ExistingFilesAreReplacedUnderTheirOwnHostName) {
  WriteHostFile("c/Kelmar.Dat", "old");
  ASSERT_EQ(Save("KELMAR.DAT", "new contents"), 0);
  EXPECT_EQ(ReadHostFile("c/Kelmar.Dat"), "new contents");
  // A single name in the listing shows that the file was matched without regard to case and that
  // no KELMAR.DAT was made as a twin.
  EXPECT_EQ(Listing("c"), std::set<std::string>{"Kelmar.Dat"});
}

TEST_F(FilesTest, FailuresGiveTheirDosResultCodes) {
  WriteHostFile("c/LOCKED.DAT", "keep");
  chmod(Host("c/LOCKED.DAT").c_str(), 0444);
  MakeDirectory("c/DIR");
  BinaryFile file;
  struct Case {
    const char* what;
    void (*open)(BinaryFile&, std::string_view);
    const char* dosName;
    std::uint16_t code;
  };
  // The codes are those of DOS: 2 for a file not found, 3 for a path not found, 5 for access
  // denied. A regular file used as a folder, as in LOCKED.DAT\X, counts as a bad path, not as a
  // missing file.
  const Case cases[] = {
      {"open missing file", OpenBinaryExisting, "NONE.DAT", 2},
      {"open in missing directory", OpenBinaryExisting, "NODIR\\NONE.DAT", 3},
      {"open below a file", OpenBinaryExisting, "LOCKED.DAT\\X", 3},
      {"open on unmapped drive", OpenBinaryExisting, "Q:\\NONE.DAT", 3},
      {"open read-only file", OpenBinaryExisting, "LOCKED.DAT", 5},
      {"open directory", OpenBinaryExisting, "DIR", 5},
      {"create in missing directory", CreateBinary, "NODIR\\NEW.DAT", 3},
      {"create over read-only file", CreateBinary, "LOCKED.DAT", 5},
      {"create over directory", CreateBinary, "DIR", 5},
  };
  for (const Case& c : cases) {
    // The same variable serves all the cases, so each failed open must leave it closed for the
    // next.
    c.open(file, c.dosName);
    EXPECT_EQ(FetchIoResult(), c.code) << c.what;
    EXPECT_EQ(file.handle, -1) << c.what;
  }
  EXPECT_EQ(FetchIoResult(), 0);  // fetching cleared it
  EXPECT_EQ(ReadHostFile("c/LOCKED.DAT"), "keep");
  EXPECT_EQ(Listing("c"), (std::set<std::string>{"DIR", "LOCKED.DAT"}));  // nothing created
}

TEST_F(FilesTest, OperationsOnAClosedFileGive103) {
  BinaryFile file;
  char byte = 0;
  EXPECT_EQ(ReadBinary(file, &byte, 1), 0);
  EXPECT_EQ(FetchIoResult(), 103);
  EXPECT_EQ(WriteBinary(file, &byte, 1), 0);
  EXPECT_EQ(FetchIoResult(), 103);
  // A closed file counts as being at its end, so a loop that reads until the end stops, although
  // the result code is set as well.
  EXPECT_TRUE(AtEndBinary(file));
  EXPECT_EQ(FetchIoResult(), 103);
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 103);
  std::uint32_t packed = 0;
  EXPECT_FALSE(GetFileTime(file, packed));
  EXPECT_EQ(FetchIoResult(), 103);
}

TEST_F(FilesTest, TooManyOpenFilesGives4) {
  WriteHostFile("c/DATA.BIN", "x");
  // The limit holds for a whole process, so it is lowered only in the child. The return values
  // tell the steps apart: 90 for the setup, 1 for the open, 2 for the create.
  const int status = testing_support::RunInChild([] {
    // No descriptor above the lowest free one may be opened.
    const int lowest = dup(0);
    // dup returns the lowest free number; closing it at once frees it again, so only the number is
    // kept.
    close(lowest);
    // The limit is one more than the highest number allowed. If 0 to 2 are open, lowest is 3, and
    // a limit of 3 leaves no number for a new file.
    const rlimit limit = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 90;
    BinaryFile file;
    OpenBinaryExisting(file, "DATA.BIN");
    if (FetchIoResult() != 4) return 1;
    CreateBinary(file, "NEW.DAT");
    if (FetchIoResult() != 4) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
}

// ---- Entries that are not regular files ------------------------------------

// Binds a Unix socket at path; the descriptor, or -1.
int BindSocket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path as long as the array is refused too, because strcpy also writes the closing zero byte.
  if (path.size() >= sizeof address.sun_path) return -1;
  const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  std::strcpy(address.sun_path, path.c_str());
  if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    return -1;
  }
  // The mode bind gives depends on the umask. With 0666 the permission bits are not what refuses
  // an open, so the tests see the effect of the file's kind.
  chmod(path.c_str(), 0666);
  return sock;
}

// Every open for reading refuses what is not a regular file with 5 at once:
// nothing is read as empty, nothing is waited on, and no device error comes
// of it. Each open runs in a child with a time limit, so a wait shows as a
// failure instead of a hang.
TEST_F(FilesTest, EveryOpenForReadingRefusesWhatIsNoRegularFileAtOnce) {
  ASSERT_EQ(mkfifo(Host("c/SILENT.FIF").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(Host("c/NOBODY.FIF").c_str(), 0666), 0);
  // On Linux, opening a pipe for both reading and writing does not wait for a partner. The
  // descriptor stays open during the test, so a reader of SILENT.FIF would open it and then wait
  // for data, while with NOBODY.FIF a blocking open itself would wait.
  const int silentWriter = open(Host("c/SILENT.FIF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(silentWriter, 0);  // a writer that never writes
  const int sock = BindSocket(Host("c/SOCKET.DAT"));
  ASSERT_GE(sock, 0);
  // The two devices fail in opposite ways if they are let through: /dev/zero never comes to an
  // end, and /dev/null looks like an empty file.
  ASSERT_EQ(symlink("/dev/zero", Host("c/ZERO.DAT").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Host("c/NULL.DAT").c_str()), 0);
  ASSERT_EQ(symlink("NOBODY.FIF", Host("c/PIPELINK.DAT").c_str()), 0);
  MakeDirectory("c/FOLDER.DAT");
  ASSERT_EQ(symlink("FOLDER.DAT", Host("c/DIRLINK.DAT").c_str()), 0);
  const char* entries[] = {"SILENT.FIF", "NOBODY.FIF",   "SOCKET.DAT", "ZERO.DAT",
                           "NULL.DAT",   "PIPELINK.DAT", "FOLDER.DAT", "DIRLINK.DAT"};
  struct Open {
    const char* what;
    bool (*open)(const char* dosName);  // true when refused with 5 and nothing left open
  };
  const Open opens[] = {
      {"OpenBinaryExisting",
       [](const char* name) {
         BinaryFile file;
         OpenBinaryExisting(file, name);
         return FetchIoResult() == 5 && file.handle == -1;
       }},
      {"OpenBinaryForReading",
       [](const char* name) {
         BinaryFile file;
         OpenBinaryForReading(file, name);
         return FetchIoResult() == 5 && file.handle == -1;
       }},
      {"OpenTextForReading",
       [](const char* name) {
         TextFile text;
         OpenTextForReading(text, name);
         return FetchIoResult() == 5 && text.file.handle == -1 && AtEndText(text);
       }},
      {"OpenProgramFile",  // the help file: passed over, never waited on
       [](const char* name) {
         RecordFile file;
         // This function tells of its failure by its return value, so no result code is fetched
         // here.
         return !OpenProgramFile(file, name, 48) && file.handle == -1;
       }},
  };
  for (const char* entry : entries) {
    for (const Open& o : opens) {
      const int status = testing_support::RunInChild([&] {
        // SIGALRM ends a child that is still waiting after ten seconds, and the message below
        // takes the negative status as a wait.
        alarm(10);
        // A device error ends the child with 3, which keeps it apart from a wrong result code,
        // reported as 1. _exit leaves at once, without the exit handlers copied from the parent.
        CriticalErrorHandler = [](const CriticalErrorEvent&) -> CriticalAction { _exit(3); };
        return o.open(entry) ? 0 : 1;
      });
      EXPECT_EQ(status, 0) << o.what << " of " << entry << (status < 0 ? " waited" : "");
    }
  }
  EXPECT_EQ(Listing("c").size(), std::size(entries));  // nothing made beside them
  close(silentWriter);
  close(sock);
}

// ---- Safe replacement -------------------------------------------------------

TEST_F(FilesTest, ReplacementTouchesTheTargetOnlyAtClose) {
  WriteHostFile("c/DATA.BIN", "old");
  BinaryFile file;
  CreateBinary(file, "DATA.BIN");
  ASSERT_EQ(FetchIoResult(), 0);
  WriteBinary(file, "new", 3);
  ASSERT_EQ(FetchIoResult(), 0);
  // The write has succeeded, yet the target keeps its old bytes, since the new ones are in the
  // second file of the listing until the close.
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "old");
  const std::set<std::string> during = Listing("c");
  ASSERT_EQ(during.size(), 2u);
  for (const std::string& name : during) {
    if (name != "DATA.BIN") {
      EXPECT_EQ(name.front(), '.') << name;  // the temporary file is hidden
    }
  }
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "new");
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
}

TEST_F(FilesTest, AFileLeftOpenIsNeverMovedOverItsTarget) {
  WriteHostFile("c/DATA.BIN", "old");
  BinaryFile file;
  CreateBinary(file, "DATA.BIN");
  WriteBinary(file, "new", 3);
  ASSERT_EQ(FetchIoResult(), 0);
  // Removes the unfinished copy while the file is still open, so the close that follows has
  // nothing left to move.
  DiscardPendingReplacements();
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
  CloseBinary(file);  // too late: the replacement is gone
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "old");
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
}

TEST_F(FilesTest, AFatalSignalLeavesNoUnfinishedCopy) {
  WriteHostFile("c/DATA.BIN", "old");
  BinaryFile first, second;
  CreateBinary(first, "DATA.BIN");
  // OTHER.BIN has no old version, so it adds only its copy to the listing, and after the discard
  // no trace of it may remain.
  CreateBinary(second, "OTHER.BIN");
  WriteBinary(first, "new", 3);
  ASSERT_EQ(FetchIoResult(), 0);
  ASSERT_EQ(Listing("c").size(), 3u);  // the target and two copies in progress
  DiscardPendingReplacementsFromSignal();
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "old");
  // Neither file went through CloseBinary. The discard functions take no file, so what they work
  // on is shared by the process, and the ordinary one runs here before the next test begins.
  DiscardPendingReplacements();
}

TEST_F(FilesTest, AFileSizeLimitGives101AndKeepsTheOldBytes) {
  WriteHostFile("c/DATA.BIN", "old");
  const int status = testing_support::RunInChild([] {
    // The limit of 100 bytes is far below the 4000 to be written. Passing it raises SIGXFSZ, which
    // by default ends a process, so status 0 also shows that the child outlived the signal.
    const rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    const std::string big(4000, 'x');
    BinaryFile file;
    CreateBinary(file, "DATA.BIN");
    if (FetchIoResult() != 0) return 1;
    if (WriteBinary(file, big.data(), static_cast<std::uint16_t>(big.size())) != 0) return 2;
    if (FetchIoResult() != 101) return 3;
    // Fetching has cleared the code 101 by now, so the file itself must remember the failure. That
    // is how the close can drop the cut copy instead of moving it over DATA.BIN, and still give 0.
    if (!file.writeFailed) return 4;
    CloseBinary(file);
    if (FetchIoResult() != 0) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile("c/DATA.BIN"), "old");
  EXPECT_EQ(Listing("c"), std::set<std::string>{"DATA.BIN"});
}

TEST_F(FilesTest, AFullDeviceGives101) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Linux answers each write to /dev/full as if the disk had no space left. The listing at the end
  // shows that no copy was made beside the link.
  ASSERT_EQ(symlink("/dev/full", Host("c/FULL.DAT").c_str()), 0);
  BinaryFile file;
  CreateBinary(file, "FULL.DAT");  // a device is written where it is
  ASSERT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(WriteBinary(file, "abc", 3), 0);
  EXPECT_EQ(FetchIoResult(), 101);
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(Listing("c"), std::set<std::string>{"FULL.DAT"});
}

TEST_F(FilesTest, ReplacementKeepsPermissions) {
  WriteHostFile("c/DATA.BIN", "old");
  chmod(Host("c/DATA.BIN").c_str(), 0640);
  ASSERT_EQ(Save("DATA.BIN", "new"), 0);
  EXPECT_EQ(ModeOf("c/DATA.BIN") & 07777, 0640u);

  // A file with no old version gets its mode from the umask: 0666 without the bits of 022 is 0644.
  // The umask belongs to the whole process, so the saved one is put back before the check.
  const mode_t saved = umask(022);
  ASSERT_EQ(Save("FRESH.DAT", "new"), 0);
  umask(saved);
  EXPECT_EQ(ModeOf("c/FRESH.DAT") & 07777, 0644u);
}

TEST_F(FilesTest, ASymbolicLinkIsReplacedWhereItPoints) {
  WriteHostFile("real/Target.dat", "old");
  ASSERT_EQ(symlink("../real/Target.dat", Host("c/LINK.DAT").c_str()), 0);
  ASSERT_EQ(Save("link.dat", "new"), 0);
  EXPECT_TRUE(S_ISLNK(ModeOf("c/LINK.DAT")));
  EXPECT_EQ(ReadHostFile("real/Target.dat"), "new");
  // Nothing else may remain in the folder of the target, where the link leads.
  EXPECT_EQ(Listing("real"), std::set<std::string>{"Target.dat"});

  // A dangling link is created where it points, if that directory exists.
  ASSERT_EQ(symlink("../real/Later.dat", Host("c/LATER.DAT").c_str()), 0);
  ASSERT_EQ(Save("LATER.DAT", "later"), 0);
  EXPECT_EQ(ReadHostFile("real/Later.dat"), "later");
  EXPECT_TRUE(S_ISLNK(ModeOf("c/LATER.DAT")));

  // The folder "gone" does not exist, so the link's target cannot be made and the create reports a
  // bad path.
  ASSERT_EQ(symlink("../gone/X.dat", Host("c/GONE.DAT").c_str()), 0);
  EXPECT_EQ(Save("GONE.DAT", "x"), 3);
}

// A relative link is read from the folder that holds it, also when that is
// not the current directory, and so is each link of a chain.
TEST_F(FilesTest, ARelativeLinkIsFollowedFromItsOwnFolder) {
  MakeDirectory("c/SUB");
  WriteHostFile("c/SUB/near.real", "old");
  ASSERT_EQ(symlink("near.real", Host("c/SUB/NEAR.DAT").c_str()), 0);
  ASSERT_EQ(Save("SUB\\NEAR.DAT", "new"), 0);
  EXPECT_EQ(ReadHostFile("c/SUB/near.real"), "new");
  EXPECT_TRUE(S_ISLNK(ModeOf("c/SUB/NEAR.DAT")));
  // If the link text were read from the current directory, near.real would have turned up here in
  // "c".
  EXPECT_EQ(Listing("c"), (std::set<std::string>{"SUB"}));

  MakeDirectory("c/SUB/DEEP");
  WriteHostFile("c/SUB/DEEP/end.real", "old");
  // Each step starts from another folder: DEEP/middle is read from c/SUB, and then end.real from
  // c/SUB/DEEP. Reading the second from c/SUB would miss the file.
  ASSERT_EQ(symlink("DEEP/middle", Host("c/SUB/CHAIN.DAT").c_str()), 0);
  ASSERT_EQ(symlink("end.real", Host("c/SUB/DEEP/middle").c_str()), 0);
  ASSERT_EQ(Save("SUB\\CHAIN.DAT", "chained"), 0);
  EXPECT_EQ(ReadHostFile("c/SUB/DEEP/end.real"), "chained");
  EXPECT_TRUE(S_ISLNK(ModeOf("c/SUB/DEEP/middle")));
}

// Links that end nowhere a file can be made: a loop, a folder however the
// link names it. An absolute link is followed as a relative one is.
TEST_F(FilesTest, ALinkToNoFileIsRefusedAndAnAbsoluteOneFollowed) {
  MakeDirectory("c/SUB");
  ASSERT_EQ(symlink("LOOP2.DAT", Host("c/LOOP1.DAT").c_str()), 0);
  ASSERT_EQ(symlink("LOOP1.DAT", Host("c/LOOP2.DAT").c_str()), 0);
  ASSERT_EQ(symlink("SUB/", Host("c/SLASH.DAT").c_str()), 0);
  ASSERT_EQ(symlink(".", Host("c/DOT.DAT").c_str()), 0);
  ASSERT_EQ(symlink("SUB/..", Host("c/UP.DAT").c_str()), 0);
  ASSERT_EQ(symlink(Host("c/SUB/abs.real").c_str(), Host("c/ABS.DAT").c_str()), 0);
  struct Case {
    const char* dosName;
    std::uint16_t code;
  };
  // The loop never reaches a folder and so gives 3, a bad path. The three links that end in a
  // folder give 5, just as creating over a folder does.
  const Case cases[] = {
      {"LOOP1.DAT", 3}, {"SLASH.DAT", 5}, {"DOT.DAT", 5}, {"UP.DAT", 5}, {"ABS.DAT", 0}};
  for (const Case& c : cases) EXPECT_EQ(Save(c.dosName, "new"), c.code) << c.dosName;
  EXPECT_EQ(ReadHostFile("c/SUB/abs.real"), "new");
  EXPECT_EQ(Listing("c/SUB"), std::set<std::string>{"abs.real"});
  // Seven are the folder SUB and the six links.
  EXPECT_EQ(Listing("c").size(), 7u);  // nothing made beside the links
}

// ---- Device errors ---------------------------------------------------------

int HandlerCalls = 0;
// The handler is given nothing but the event, so its call count and the last event are kept
// outside it for the test to read.
CriticalErrorEvent LastEvent;

// The count goes up before the comparison: calls 1 and 2 ask for a retry and call 3 fails.
// HandlerCalls must be set to 0 before each use.
CriticalAction RetryTwiceThenFail(const CriticalErrorEvent& event) {
  LastEvent = event;
  return ++HandlerCalls <= 2 ? CriticalAction::Retry : CriticalAction::Fail;
}

TEST_F(FilesTest, DeviceErrorsGoToTheCriticalErrorHandler) {
  // Opening a socket to write it in place fails with ENXIO, the host's word
  // for a device that is not there: "not ready" (2) on the file's drive.
  MapDrives("C=c;D=d", "c");
  const int sock = BindSocket(Host("d/SOCKET"));
  ASSERT_GE(sock, 0);

  HandlerCalls = 0;
  CriticalErrorHandler = RetryTwiceThenFail;
  BinaryFile file;
  CreateBinary(file, "D:\\SOCKET");
  // The device error code 2 comes back as result code 150 + 2.
  EXPECT_EQ(FetchIoResult(), 152);
  EXPECT_EQ(HandlerCalls, 3);  // two retries, then the failure
  EXPECT_TRUE(LastEvent.isDisk);
  // Drives are counted from A: as 0, so D: is 3.
  EXPECT_EQ(LastEvent.drive, 3);
  EXPECT_EQ(LastEvent.code, 2);

  // Puts the standard handler back for the tests that follow, and checks that with it the create
  // also ends in 152 instead of being tried again without end.
  CriticalErrorHandler = StandardCriticalHandler;
  CreateBinary(file, "D:\\SOCKET");
  EXPECT_EQ(FetchIoResult(), 152);
  close(sock);
}

// ---- Date and time ---------------------------------------------------------

TEST_F(FilesTest, PackedTimesRoundTripThroughTheHostFile) {
  const std::uint32_t stamp = PackDosDateTime(2001, 2, 3, 4, 5, 6);
  BinaryFile file;
  CreateBinary(file, "DATA.BIN");
  // The stamp is set while the data is still in the unfinished copy, so it has to outlast both the
  // later write and the move at the close.
  ASSERT_TRUE(SetFileTime(file, stamp));
  WriteBinary(file, "late write", 10);  // a write after the set does not win
  CloseBinary(file);
  ASSERT_EQ(FetchIoResult(), 0);

  struct stat info = {};
  ASSERT_EQ(stat(Host("c/DATA.BIN").c_str(), &info), 0);
  // DOS stamps hold local time, so the host's time is compared with the same date and time in the
  // local zone.
  EXPECT_EQ(info.st_mtime, testing_support::LocalTime(2001, 2, 3, 4, 5, 6));

  OpenBinaryExisting(file, "DATA.BIN");
  std::uint32_t packed = 0;
  ASSERT_TRUE(GetFileTime(file, packed));
  EXPECT_EQ(packed, stamp);

  // Set on a file opened for reading too; odd seconds fall to the even one.
  ASSERT_TRUE(SetFileTime(file, PackDosDateTime(2024, 12, 31, 23, 59, 59)));
  ASSERT_TRUE(GetFileTime(file, packed));
  // Seconds are stored halved: 59 becomes 29, which reads back as 58.
  EXPECT_EQ(packed, PackDosDateTime(2024, 12, 31, 23, 59, 58));
  CloseBinary(file);
  EXPECT_EQ(FetchIoResult(), 0);
}

TEST_F(FilesTest, TimesBefore1980AreClampedToThatYear) {
  WriteHostFile("c/OLD.TXT", "x");
  const time_t old = static_cast<time_t>(testing_support::LocalTime(1975, 6, 15, 12, 0, 0));
  // The first entry is the access time, left as it is; only the modification time is moved to
  // 1975.
  const timespec times[2] = {{0, UTIME_OMIT}, {old, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("c/OLD.TXT").c_str(), times, 0), 0);
  BinaryFile file;
  OpenBinaryExisting(file, "OLD.TXT");
  std::uint32_t packed = 0;
  ASSERT_TRUE(GetFileTime(file, packed));
  // The top seven bits hold the years since 1980.
  EXPECT_EQ(packed >> 25, 0u);  // year 1980
  // Only the year is raised: June 15, 12:00 stays as it was.
  EXPECT_EQ(packed, PackDosDateTime(1980, 6, 15, 12, 0, 0));
  CloseBinary(file);
}

// The date is in the upper 16 bits: year since 1980 times 512, month times 32, day. January 1,
// 1980 is therefore 0 + 32 + 1, or 0x0021. Seven bits of year end at 127, so 2107 is the last one
// and 2200 is clamped to it. The time below holds hours times 2048, minutes times 32 and half the
// seconds: 23:59:58 gives 0xBF7D.
TEST(DosDateTime, PacksInTwoSecondStepsWithTheYearClamped) {
  EXPECT_EQ(PackDosDateTime(1980, 1, 1, 0, 0, 0), 0x00210000u);
  EXPECT_EQ(PackDosDateTime(1979, 1, 1, 0, 0, 0), 0x00210000u);
  EXPECT_EQ(PackDosDateTime(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du);
  EXPECT_EQ(PackDosDateTime(2200, 12, 31, 23, 59, 59), 0xFF9FBF7Du);
  EXPECT_EQ(PackDosDateTime(1994, 3, 7, 13, 45, 31), PackDosDateTime(1994, 3, 7, 13, 45, 30));
}

}  // namespace
}  // namespace quentaro::platform
