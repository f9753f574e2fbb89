// Disk images for the tests of image drives: FAT12, FAT16 and FAT32 file
// systems, as the whole file or in an MBR partition, filled with files.
// They are made by tests/support/disk_images.sh (dosfstools, sfdisk, mtools),
// the same maker the terminal tests source; a test without those tools
// skips, saying which are missing, except under CI=true, where it fails.
// Header only, so that the end-to-end tests can use it as well; it builds
// on the whole-file images' helpers of fat_image.h.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/data_file.h"
#include "support/fat_image.h"

namespace quentaro::testing_support {

inline std::string DiskImageScript() {
  const std::string header = __FILE__;
  return header.substr(0, header.rfind('/') + 1) + "disk_images.sh";
}

// Runs a command of the maker: "make", "put", "check", "missing".
inline int RunDiskImageScript(const std::vector<std::string>& arguments, std::string& output) {
  std::vector<std::string> command = {"bash", DiskImageScript()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ToolRun run = RunTool(command);
  output = run.output;
  return run.status;
}

inline bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The tools the images need that are not installed ("" when none), named
// with their Debian packages.
inline std::string MissingDiskImageTools() {
  std::string output;
  if (RunDiskImageScript({"missing"}, output) != 0) return "bash";
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// "" when the tool is installed, else its name and Debian package.
inline std::string MissingTool(const std::string& tool, const std::string& package) {
  return ToolOnPath(tool) ? "" : tool + " (" + package + ")";
}

// Skips the test (fails it under CI=true) when missing names anything.
#define QUENTARO_SKIP_WITHOUT(missing)                                   \
  do {                                                                   \
    const std::string missingTools = (missing);                          \
    if (!missingTools.empty()) {                                         \
      if (::quentaro::testing_support::InContinuousIntegration()) {      \
        FAIL() << "needs " << missingTools << ", which CI must install"; \
      }                                                                  \
      GTEST_SKIP() << "needs " << missingTools;                          \
    }                                                                    \
  } while (0)

#define QUENTARO_SKIP_WITHOUT_DISK_IMAGE_TOOLS() \
  QUENTARO_SKIP_WITHOUT(::quentaro::testing_support::MissingDiskImageTools())

enum class DiskLayout {
  Whole,            // the file is the file system
  FirstPartition,   // partition 1 of an MBR
  SecondPartition,  // partition 2, after a FAT12 partition 1 labelled FIRST
};

inline const char* LayoutName(DiskLayout layout) {
  switch (layout) {
    case DiskLayout::Whole:
      return "whole";
    case DiskLayout::FirstPartition:
      return "mbr1";
    case DiskLayout::SecondPartition:
      return "mbr2";
  }
  return "";
}

struct DiskImageFile {
  std::string dosPath;  // "SUB\\FILE.TXT", its folders made as needed
  std::string bytes;
  std::vector<std::string> attributes;  // mattrib's "+r", "+h", "+s", "-a"
  long long modified = 0;               // seconds since the epoch; 0 for now
};

struct DiskImage {
  std::string path;
  int fatBits = 16;
  DiskLayout layout = DiskLayout::Whole;
  std::uint64_t offset = 0;  // of the file system, once made
  // The value of a drive mapping naming it: ":2" added for partition 2.
  std::string Mapping() const { return layout == DiskLayout::SecondPartition ? path + ":2" : path; }
};

// The image and a name in it as mtools takes them: "IMAGE@@OFFSET",
// "::/UTIL/FILE".
inline std::string MtoolsImage(const DiskImage& image) {
  return image.path + "@@" + std::to_string(image.offset);
}

inline std::string MtoolsName(std::string dosPath) {
  for (char& c : dosPath) c = c == '\\' ? '/' : c;
  return "::/" + dosPath;
}

// Copies a file into the image.
inline bool PutDiskImageFile(const DiskImage& image, const DiskImageFile& file,
                             std::string& errorText) {
  const std::string staged = image.path + ".file";
  {
    FILE* out = std::fopen(staged.c_str(), "wb");
    if (out == nullptr) {
      errorText = "cannot write " + staged;
      return false;
    }
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);
  }
  if (file.modified != 0) {
    const struct utimbuf times = {static_cast<time_t>(file.modified),
                                  static_cast<time_t>(file.modified)};
    utime(staged.c_str(), &times);
  }
  std::vector<std::string> arguments = {"put", image.path, std::to_string(image.offset), staged,
                                        file.dosPath};
  arguments.insert(arguments.end(), file.attributes.begin(), file.attributes.end());
  std::string output;
  const bool put = RunDiskImageScript(arguments, output) == 0;
  unlink(staged.c_str());
  if (!put) errorText = "cannot put " + file.dosPath + " into " + image.path + ": " + output;
  return put;
}

// Makes the image afresh (image.path, fatBits and layout given) with the
// files in it; sets image.offset. False with what went wrong.
inline bool MakeDiskImage(DiskImage& image, const std::vector<DiskImageFile>& files,
                          std::string& errorText, const std::string& label = "QUENTARO") {
  std::string output;
  if (RunDiskImageScript(
          {"make", image.path, std::to_string(image.fatBits), LayoutName(image.layout), label},
          output) != 0) {
    errorText = "cannot make " + image.path + ": " + output;
    return false;
  }
  image.offset = std::strtoull(output.c_str(), nullptr, 10);
  for (const DiskImageFile& file : files) {
    if (!PutDiskImageFile(image, file, errorText)) return false;
  }
  return true;
}

// The bytes of a file in the image; false when mtools cannot read it.
inline bool ReadDiskImageFile(const DiskImage& image, const std::string& dosPath,
                              std::string& bytes) {
  const std::optional<std::string> got = GetImageFile(MtoolsImage(image), MtoolsName(dosPath));
  bytes = got.value_or("");
  return got.has_value();
}

// The attribute letters mattrib shows for a file of the image, in its
// order ("AHR", "S"), or "?" when mtools cannot find the file.
inline std::string DiskImageAttributes(const DiskImage& image, const std::string& dosPath) {
  const ToolRun run = RunTool({"mattrib", "-i", MtoolsImage(image), MtoolsName(dosPath)});
  if (run.status != 0) return "?";
  const std::string& output = run.output;
  std::string letters;
  for (std::size_t i = 0; i < output.size() && output.compare(i, 2, "::") != 0; ++i) {
    if (output[i] != ' ') letters += output[i];
  }
  return letters;
}

// fsck.fat -n on the file system of the image: true when it found nothing
// to mend; report holds what it said.
inline bool DiskImageClean(const DiskImage& image, std::string& report) {
  return RunDiskImageScript({"check", image.path, std::to_string(image.offset)}, report) == 0;
}

// ---- Damage to a file system, made by editing FAT entries ---------------------

// The clusters of a file or directory of the image in chain order, as
// mshowfat gives them ("<3-5> <9>"); empty when mtools cannot find it.
inline std::vector<std::uint32_t> DiskImageClusters(const DiskImage& image,
                                                    const std::string& dosPath) {
  const ToolRun run = RunTool({"mshowfat", "-i", MtoolsImage(image), MtoolsName(dosPath)});
  std::vector<std::uint32_t> clusters;
  if (run.status != 0) return clusters;
  for (std::size_t open = run.output.find('<'); open != std::string::npos;
       open = run.output.find('<', open + 1)) {
    char* end = nullptr;
    const unsigned long first = std::strtoul(run.output.c_str() + open + 1, &end, 10);
    unsigned long last = first;
    if (*end == '-') last = std::strtoul(end + 1, nullptr, 10);
    for (unsigned long cluster = first; cluster <= last; ++cluster) {
      clusters.push_back(static_cast<std::uint32_t>(cluster));
    }
  }
  return clusters;
}

// Sets entry cluster of FAT copy (0 the first) to value, in place; the
// FAT's layout is read from the image's boot sector.
inline bool SetDiskImageFatEntry(const DiskImage& image, int copy, std::uint32_t cluster,
                                 std::uint32_t value) {
  FILE* file = std::fopen(image.path.c_str(), "r+b");
  if (file == nullptr) return false;
  unsigned char boot[64] = {};
  const bool read = std::fseek(file, static_cast<long>(image.offset), SEEK_SET) == 0 &&
                    std::fread(boot, 1, sizeof boot, file) == sizeof boot;
  const unsigned sector = boot[11] | (boot[12] << 8);
  const unsigned reserved = boot[14] | (boot[15] << 8);
  std::uint32_t fatSectors = boot[22] | (boot[23] << 8);
  if (fatSectors == 0) {
    fatSectors = boot[36] | (boot[37] << 8) | (boot[38] << 16) |
                 (static_cast<std::uint32_t>(boot[39]) << 24);
  }
  const long fat = static_cast<long>(image.offset + (reserved + copy * fatSectors) * sector);
  bool done = read;
  if (done && image.fatBits == 12) {
    unsigned char pair[2];
    const long at = fat + cluster + cluster / 2;
    done = std::fseek(file, at, SEEK_SET) == 0 && std::fread(pair, 1, 2, file) == 2;
    if ((cluster & 1) != 0) {
      pair[0] = static_cast<unsigned char>((pair[0] & 0x0F) | ((value & 0x0F) << 4));
      pair[1] = static_cast<unsigned char>(value >> 4);
    } else {
      pair[0] = static_cast<unsigned char>(value);
      pair[1] = static_cast<unsigned char>((pair[1] & 0xF0) | ((value >> 8) & 0x0F));
    }
    done = done && std::fseek(file, at, SEEK_SET) == 0 && std::fwrite(pair, 1, 2, file) == 2;
  } else if (done) {
    const int bytes = image.fatBits / 8;
    unsigned char entry[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    done = std::fseek(file, fat + static_cast<long>(cluster) * bytes, SEEK_SET) == 0 &&
           std::fwrite(entry, 1, bytes, file) == static_cast<std::size_t>(bytes);
  }
  return std::fclose(file) == 0 && done;
}

// The same entry set in every copy of the FAT (two, as mkfs.fat makes them).
inline bool SetDiskImageFatEntries(const DiskImage& image, std::uint32_t cluster,
                                   std::uint32_t value) {
  return SetDiskImageFatEntry(image, 0, cluster, value) &&
         SetDiskImageFatEntry(image, 1, cluster, value);
}

// The end-of-chain mark of the image's FAT type.
inline std::uint32_t DiskImageEndMark(const DiskImage& image) {
  return image.fatBits == 12 ? 0xFFF : image.fatBits == 16 ? 0xFFFF : 0x0FFFFFFF;
}

// Files whose chains FatDamages edits: DOS\HIMEM.SYS and DOS\EMM386.EXE take
// six clusters of 512 bytes each.
inline const std::vector<DiskImageFile>& DamageableFiles() {
  static const std::vector<DiskImageFile> files = {
      {"KELMAR.DAT", DataFile().Bytes(), {}, 0},
      {"CONFIG.OPT", " FILES=30\r\nA DEVICE=C:\\DOS\\HIMEM.SYS\r\n", {}, 0},
      {"AUTOEXEC.OPT", " @ECHO OFF\r\n", {}, 0},
      {"DOS\\HIMEM.SYS", std::string(3000, 'H'), {}, 0},
      {"DOS\\EMM386.EXE", std::string(3000, 'E'), {}, 0},
  };
  return files;
}

struct FatDamage {
  const char* what;
  const char* words;  // in what the program's check says of it
  // Edits the FAT of image; false when it could not.
  std::function<bool(const DiskImage& image)> make;
};

// The faults a write would spread, each made on a fresh image of
// DamageableFiles.
inline const std::vector<FatDamage>& FatDamages() {
  static const std::vector<FatDamage> damages = {
      {"a used cluster marked free in both FATs", "which the FAT marks free",
       [](const DiskImage& image) {
         return SetDiskImageFatEntries(image, DiskImageClusters(image, "DOS\\HIMEM.SYS").at(2), 0);
       }},
      {"a used cluster marked free in the first FAT only", "FATs 1 and 2 differ at cluster",
       [](const DiskImage& image) {
         return SetDiskImageFatEntry(image, 0, DiskImageClusters(image, "DOS\\HIMEM.SYS").at(2), 0);
       }},
      {"a chain looped back to its start", "runs in a loop",
       [](const DiskImage& image) {
         const std::vector<std::uint32_t> chain = DiskImageClusters(image, "DOS\\HIMEM.SYS");
         return SetDiskImageFatEntries(image, chain.back(), chain.front());
       }},
      {"clusters in two chains (the length still right)", "in the chains of both",
       [](const DiskImage& image) {
         return SetDiskImageFatEntries(image, DiskImageClusters(image, "DOS\\HIMEM.SYS").at(2),
                                       DiskImageClusters(image, "DOS\\EMM386.EXE").at(3));
       }},
      {"a chain shorter than its file", "bytes long, but its chain ends after 3 clusters",
       [](const DiskImage& image) {
         return SetDiskImageFatEntries(image, DiskImageClusters(image, "DOS\\HIMEM.SYS").at(2),
                                       DiskImageEndMark(image));
       }},
      {"a chain longer than its file", "bytes long, but its chain holds more than 6",
       [](const DiskImage& image) {
         const std::uint32_t spare = DiskImageClusters(image, "DOS\\EMM386.EXE").back() + 20;
         return SetDiskImageFatEntries(image, spare, DiskImageEndMark(image)) &&
                SetDiskImageFatEntries(image, DiskImageClusters(image, "DOS\\HIMEM.SYS").back(),
                                       spare);
       }},
      {"a directory's cluster marked free", "the chain of \\DOS reaches cluster",
       [](const DiskImage& image) {
         return SetDiskImageFatEntries(image, DiskImageClusters(image, "DOS").at(0), 0);
       }},
  };
  return damages;
}

inline std::string MissingQemu() {
  return MissingTool("qemu-system-i386", "qemu-system-x86");
}

// A paused machine with no display, the image attached as drive says; its
// monitor on a pipe. QEMU greets on the monitor once it has opened its
// drives, so the lock is there when StartPausedMachine returns true.
struct PausedMachine {
  pid_t pid = -1;
  int monitor = -1;  // what QEMU says
  int input = -1;    // QEMU's input, open until the machine is stopped
};

inline bool StartPausedMachine(const std::string& drive, PausedMachine& machine,
                               std::string& greeting) {
  int out[2], in[2];
  if (pipe(out) != 0 || pipe(in) != 0) return false;
  machine.pid = fork();
  if (machine.pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    dup2(in[0], 0);
    close(out[0]);
    close(in[1]);
    // The monitor waits on its input until the test ends the machine.
    alarm(120);
    execlp("qemu-system-i386", "qemu-system-i386", "-S", "-display", "none", "-nodefaults",
           "-monitor", "none", "-qmp", "stdio", "-drive", drive.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  machine.monitor = out[0];
  machine.input = in[1];
  greeting.clear();
  char c = 0;
  while (read(machine.monitor, &c, 1) == 1 && c != '\n') greeting += c;
  return greeting.find("\"QMP\"") != std::string::npos;
}

inline void StopMachine(PausedMachine& machine) {
  if (machine.pid > 0) {
    kill(machine.pid, SIGTERM);
    int status = 0;
    waitpid(machine.pid, &status, 0);
  }
  if (machine.monitor >= 0) close(machine.monitor);
  if (machine.input >= 0) close(machine.input);
  machine = PausedMachine{};
}

}  // namespace quentaro::testing_support
