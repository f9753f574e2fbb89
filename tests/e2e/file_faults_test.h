// What the end-to-end tests of the command-line mode under faults share:
// drive C: as one folder with the run's current directory below it, data
// files and templates whose every byte tells, and the hidden unfinished
// copies a run may leave. Every check reads the files byte for byte.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/drive_test.h"
#include "e2e/run_binary.h"
#include "support/data_file.h"

namespace quentaro::e2e {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A data file with option A on and everything else distinct per byte, so a
// wrong or torn file shows.
inline std::string DataFileImage(char fill) {
  testing_support::DataFile file =
      testing_support::DataFile::EveryByte(static_cast<std::uint8_t>(fill));
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    file.Flag(letter, 0).DescriptionLength(letter, 3);
  for (int k = 0; k < 10; ++k) file.NameLength(k, 2);
  return file.Flag('A', 1).Bytes();
}

// Drive C: is one folder; the run's current directory lies below it.
class FileFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quentaro-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern).string();
    std::filesystem::create_directories(C(""));
    options_.environment["QUENTARO_DRIVES"] = "C=" + C("");
    options_.environment["QUENTARO_PATH"] = "";
    options_.environment["QUENTARO_CAPSLOCK"] = "off";
    InDirectory("");
  }
  void TearDown() override { RemoveFolderTree(root_); }

  std::string C(const std::string& relative) const { return root_ + "/c/" + relative; }
  void InDirectory(const std::string& relative) {
    std::filesystem::create_directories(C(relative));
    options_.workingDirectory = C(relative);
  }
  RunResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(arguments, options_);
  }

  // The hidden names of unfinished copies in a host folder.
  static std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".")) names.push_back(name);
    }
    return names;
  }

  std::string root_;
  RunOptions options_;
};

// A template of about `bytes` bytes whose lines depend on B and C, and the
// start-up file it gives with B and C on (b, c).
inline std::string LargeTemplate(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    text += " REM line " + n + "\r\nB DEVICE=B" + n + ".SYS\r\nc DEVICE=NOTC" + n +
            ".SYS\r\nB&C DEVICE=BC" + n + ".SYS\r\n";
  }
  return text;
}

inline std::string GeneratedFrom(const std::string& templateText, bool b, bool c) {
  std::string out;
  std::size_t start = 0;
  while (start < templateText.size()) {
    const std::size_t end = templateText.find("\r\n", start);
    const std::string line = templateText.substr(start, end - start);
    start = end + 2;
    const std::size_t blank = line.find(' ');
    const std::string condition = line.substr(0, blank);
    const bool keep = condition.empty()  ? true
                      : condition == "B" ? b
                      : condition == "c" ? !c
                                         : b && c;
    if (keep) out += line.substr(blank + 1) + "\r\n";
  }
  return out;
}

// The data file image with options B and C as given.
inline std::string DataFileWith(bool b, bool c) {
  std::string image = DataFileImage('\x55');
  image[32] = b ? 1 : 0;
  image[64] = c ? 1 : 0;
  return image;
}

inline long long ModificationTime(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_mtime) : -1;
}

inline void SetModificationTime(const std::string& path, long long seconds) {
  const struct utimbuf times = {static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
  utime(path.c_str(), &times);
}

// Runs on real files with large templates.
class LargeRunTest : public FileFaultsTest {
 protected:
  static constexpr long long DataTime = 946728000;      // 2000-01-01 12:00 UTC, even seconds
  static constexpr long long TemplateTime = 981028800;  // 2001-02-01 12:00 UTC

  void SetUp() override {
    FileFaultsTest::SetUp();
    InDirectory("WORK");
    options_.environment["QUENTARO_PATH"] = "C:\\WORK";
  }

  void WriteFiles(std::size_t templateBytes) {
    config_ = LargeTemplate(templateBytes);
    autoexec_ = " @ECHO OFF\r\n" + LargeTemplate(templateBytes / 2);
    WriteFile(C("WORK/CONFIG.OPT"), config_);
    WriteFile(C("WORK/AUTOEXEC.OPT"), autoexec_);
    SetModificationTime(C("WORK/CONFIG.OPT"), TemplateTime);
    SetModificationTime(C("WORK/AUTOEXEC.OPT"), TemplateTime);
    ResetDataFile();
    WriteFile(C("CONFIG.SYS"), "OLD CONFIG\r\n");
    WriteFile(C("AUTOEXEC.BAT"), "OLD AUTOEXEC\r\n");
  }

  void ResetDataFile() {
    WriteFile(C("WORK/KELMAR.DAT"), DataFileWith(false, false));
    SetModificationTime(C("WORK/KELMAR.DAT"), DataTime);
  }

  // A start-up file is the old one, or whole for one of the option states
  // and carrying its template's time.
  void ExpectOldOrWhole(const std::string& path, const std::string& old,
                        const std::string& templateText) {
    const std::string bytes = ReadFile(path);
    if (bytes == old) return;
    bool whole = false;
    for (const bool b : {false, true}) {
      for (const bool c : {false, true})
        whole = whole || bytes == GeneratedFrom(templateText, b, c);
    }
    EXPECT_TRUE(whole) << path << " is torn: " << bytes.size() << " bytes";
    EXPECT_EQ(ModificationTime(path), TemplateTime) << path;
  }

  void ExpectDataFileWhole() {
    const std::string bytes = ReadFile(C("WORK/KELMAR.DAT"));
    bool whole = false;
    for (const bool b : {false, true}) {
      for (const bool c : {false, true}) whole = whole || bytes == DataFileWith(b, c);
    }
    EXPECT_TRUE(whole) << "the data file is torn: " << bytes.size() << " bytes";
    EXPECT_EQ(ModificationTime(C("WORK/KELMAR.DAT")), DataTime);
  }

  // Pairs of runs started together, B+ in folders[0] and C+ in folders[1]
  // (below C:), each on the data file it finds there: after each pair the
  // data file in WORK holds both changes, and both start-up files come from
  // it. A run that waited said so once, naming its own data file. Returns
  // how many runs waited.
  int RunPairsTogether(int pairs, const std::array<std::string, 2>& folders) {
    int waited = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      SCOPED_TRACE(pair);
      ResetDataFile();
      pid_t children[2];
      std::string errFiles[2];
      const char* arguments[2] = {"B+", "C+"};
      for (int i = 0; i < 2; ++i) {
        errFiles[i] = root_ + "/err" + std::to_string(i);
        RunOptions options = options_;
        options.workingDirectory = C(folders[i]);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int err = open(errFiles[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        children[i] = StartProgram({arguments[i]}, options, null, null, err);
        close(null);
        close(err);
      }
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(WaitForProgram(children[i], SteadyMilliseconds() + 60000), 0);
        const std::string err = ReadFile(errFiles[i]);
        if (!err.empty()) {
          ++waited;
          EXPECT_EQ(err, "quentaro: waiting for another run on C:\\" + folders[i] +
                             "\\KELMAR.DAT to finish\n");
        }
      }
      EXPECT_EQ(ReadFile(C("WORK/KELMAR.DAT")), DataFileWith(true, true));
      EXPECT_EQ(ReadFile(C("CONFIG.SYS")), GeneratedFrom(config_, true, true));
      EXPECT_EQ(ReadFile(C("AUTOEXEC.BAT")), GeneratedFrom(autoexec_, true, true));
    }
    return waited;
  }

  // A run of B+ in ONE held up in its generation (after its save), then one
  // of C+ in TWO: the second must say once that it waits, and it ends well
  // after the first is ended with SIGTERM.
  void TakeTurnsInOneAndTwo() {
    RunOptions first = options_;
    first.workingDirectory = C("ONE");
    AddFaultInjection(first, "QUENTARO_TEST_STALL_READ", "CONFIG.OPT");
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t holder = StartProgram({"B+"}, first, null, null, null);
    long long deadline = SteadyMilliseconds() + 20000;
    while (Temporaries(C("")).empty() && SteadyMilliseconds() < deadline) usleep(1000);
    ASSERT_EQ(Temporaries(C("")).size(), 1u) << "the first run is not in its generation";

    RunOptions second = options_;
    second.workingDirectory = C("TWO");
    const std::string errFile = root_ + "/err";
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t waiter = StartProgram({"C+"}, second, null, null, err);
    close(null);
    close(err);
    const std::string notice =
        "quentaro: waiting for another run on C:\\TWO\\KELMAR.DAT to finish\n";
    int status = 0;
    deadline = SteadyMilliseconds() + 20000;
    while (ReadFile(errFile) != notice && waitpid(waiter, &status, WNOHANG) == 0 &&
           SteadyMilliseconds() < deadline) {
      usleep(1000);
    }
    EXPECT_EQ(ReadFile(errFile), notice);
    kill(holder, SIGTERM);
    EXPECT_EQ(WaitForProgram(holder, SteadyMilliseconds() + 20000), 128 + SIGTERM);
    if (ReadFile(errFile) == notice) {
      EXPECT_EQ(WaitForProgram(waiter, SteadyMilliseconds() + 20000), 0);
    }
  }

  void TearDown() override {
    if (mounted_) umount2(C("").c_str(), MNT_DETACH);
    FileFaultsTest::TearDown();
  }

  std::string config_, autoexec_;
  bool mounted_ = false;
};

}  // namespace quentaro::e2e
