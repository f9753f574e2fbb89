// What the end-to-end tests of the shell commands share: a drive with a
// data file and templates, snapshots of every file on it (a command must
// leave each as it was), the same drive as a folder and as an image, and
// files made unreadable to the program's runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"

namespace quentaro::e2e {

// Every file below a folder with its bytes and modification time.
using DriveSnapshot = std::map<std::string, std::pair<std::string, long long>>;

class ShellCommandsTest : public DriveTest {
 protected:
  ShellCommandsTest() : DriveTest("quentaro-shell") {}
  void SetUp() override {
    DriveTest::SetUp();
    options_.environment["QUENTARO_PATH"] = "";
  }

  void Write(const std::string& name, const std::string& bytes) {
    WriteWholeFile(Path(name), bytes);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(Path(name)); }

  // The drive's files, with times set well in the past so that a rewrite
  // would show even within the same second: a whole even second, which a
  // FAT image keeps exactly.
  DriveSnapshot AgeAndSnapshot() {
    const time_t past = (time(nullptr) - 400 * 24 * 3600) & ~static_cast<time_t>(1);
    const timespec times[2] = {{past, 0}, {past, 0}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
    return Snapshot();
  }
  // Every entry below the drive's root (a folder's bytes are none).
  DriveSnapshot Snapshot() {
    DriveSnapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      struct stat info;
      stat(entry.path().c_str(), &info);
      const std::string name = std::filesystem::relative(entry.path(), root_);
      snapshot[name] = {
          S_ISDIR(info.st_mode) ? "" : Read(name),
          static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    return snapshot;
  }

  // A drive with a data file (A on and described, set 3 named "Games" with
  // B and D) and the two DOS templates.
  void WriteDrive() {
    Write("KELMAR.DAT",
          testing_support::DataFile().Option('A', true, "Mouse").Set(3, "Games", "BD").Bytes());
    Write("CONFIG.OPT", " FILES=30\r\nA DEVICE=MOUSE.SYS\r\nB DEVICE=GAMES.SYS\r\n");
    Write("AUTOEXEC.OPT", " @ECHO OFF\r\nb PROMPT $P$G\r\n");
  }
};

// The same drive as a folder and as an image (FAT16), for the cases that
// need nothing of a host folder. Its tests stand in the files of the
// commands they run; shell_preview_diff_test.cpp instantiates them all, once.
class ShellCommandsOnDrives : public ShellCommandsTest,
                              public testing::WithParamInterface<DriveKind> {
 protected:
  void SetUp() override {
    ShellCommandsTest::SetUp();
    if (GetParam() == DriveKind::Image) {
      QUENTARO_REQUIRE_IMAGE_TOOLS();
      RunOnImages({{'C', root_, 16}}, "C:\\");
    }
  }
  // How --diff names a start-up file in the root: by the host path that
  // patch opens, or inside an image by its DOS path.
  std::string DiffName(const std::string& name) const { return OnImages() ? "C:\\" + name : name; }
  // How a file in the root is named where a host path is shown: by its path,
  // or inside an image as mtools reaches it.
  std::string ShownPath(const std::string& name) const {
    return OnImages() ? ImagePath(images_[0]) + "::/" + name
                      : std::filesystem::canonical(root_).string() + "/" + name;
  }
};

// The user the tests run a command as when a file must be unreadable to it
// (the super-user reads every file).
constexpr int OtherUser = 65534;

class ShellStatusTest : public ShellCommandsTest {
 protected:
  // An empty drive again, then the data file and the two templates, run as
  // the tests' own user.
  void FreshDrive() {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directory(root_);
    options_.user = -1;
    WriteDrive();
  }

  // Makes the file unreadable to the program's runs from now on. The
  // other user owns every file on the drive, so that it may read and write
  // the others (the data file is opened for both).
  void MakeUnreadable(const std::string& name) {
    if (geteuid() == 0) {
      options_.user = OtherUser;
      chmod(root_.c_str(), 0755);
      for (const auto& entry : std::filesystem::directory_iterator(root_)) {
        if (chown(entry.path().c_str(), OtherUser, OtherUser) != 0) ADD_FAILURE() << entry.path();
      }
    }
    chmod(Path(name).c_str(), 0);
  }

  // The line that names a file MakeUnreadable made so, with the host's
  // reason and its mend.
  std::string CannotBeRead(const std::string& name) {
    const std::string host = std::filesystem::canonical(root_).string() + "/" + name;
    return "quentaro: C:\\" + name + ": cannot be read; " + host +
           ": permission denied (chmod u+r " + host + ")\n";
  }
};

}  // namespace quentaro::e2e
