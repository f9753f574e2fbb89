// A test fixture for runs of the real program on one drive: C: is a new
// temporary folder, the current directory and the whole DOS PATH; the folder
// goes again after the test.
//
// The same fixture runs the program on image drives (DriveKind::Image): the
// tests still prepare and look at host folders, and every run packs each
// drive's folder into a FAT image of its own, maps the images instead of
// the folders, and unpacks them into the folders again when it ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/host_files.h"
#include "e2e/run_binary.h"
#include "support/fat_image.h"

namespace quentaro::e2e {

// Loads the tests' fault-injection library into the program, with the
// variable that chooses its fault.
inline void AddFaultInjection(RunOptions& options, const std::string& variable,
                              const std::string& value) {
  options.environment["LD_PRELOAD"] = QUENTARO_FAULT_LIBRARY;
  options.environment[variable] = value;
  options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0";
}

enum class DriveKind { Folder, Image };

inline std::string DriveKindName(const testing::TestParamInfo<DriveKind>& info) {
  return info.param == DriveKind::Folder ? "OnFolders" : "OnImages";
}

// A drive that runs as an image: its letter, the host folder packed into it,
// and the FAT type of the image (12: a 1.44 MB floppy, 16: 16 MB, 32: 64 MB).
struct ImageOfFolder {
  char letter;
  std::string folder;
  int fatBits = 12;
};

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
  void TearDown() override {
    RemoveFolderTree(root_);
    if (!imagesFolder_.empty()) RemoveFolderTree(imagesFolder_);
  }

  // The host path of a name in the drive's root.
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void InjectFaults(const std::string& variable, const std::string& value) {
    AddFaultInjection(options_, variable, value);
  }

  // From now on the runs see these drives as images, with the DOS current
  // directory dosDirectory (the host's current directory lies on no drive).
  void RunOnImages(const std::vector<ImageOfFolder>& drives, const std::string& dosDirectory) {
    images_ = drives;
    if (imagesFolder_.empty()) imagesFolder_ = MakeTempFolder(prefix_ + "-images");
    std::string mapping;
    for (const ImageOfFolder& drive : images_) {
      mapping += std::string(mapping.empty() ? "" : ";") + drive.letter + "=" + ImagePath(drive);
    }
    options_.environment["QUENTARO_DRIVES"] = mapping;
    options_.environment["QUENTARO_CWD"] = dosDirectory;
    options_.workingDirectory = root_;
  }
  bool OnImages() const { return !images_.empty(); }
  std::string ImagePath(const ImageOfFolder& drive) const {
    return imagesFolder_ + "/" + static_cast<char>(drive.letter - 'A' + 'a') + ".img";
  }

  RunResult Run(const std::vector<std::string>& arguments) {
    for (const ImageOfFolder& drive : images_) {
      const std::string image = ImagePath(drive);
      std::filesystem::remove(image);
      const int kilobytes = drive.fatBits == 32 ? 66000 : drive.fatBits == 16 ? 16384 : 1440;
      EXPECT_TRUE(testing_support::MakeFatImage(image, kilobytes, drive.fatBits)) << image;
      EXPECT_TRUE(testing_support::PackFolderIntoImage(drive.folder, image)) << image;
    }
    const RunResult result = RunProgram(arguments, options_);
    for (const ImageOfFolder& drive : images_) {
      std::string report;
      EXPECT_TRUE(testing_support::FileSystemClean(ImagePath(drive), &report)) << report;
      EXPECT_TRUE(testing_support::UnpackImageIntoFolder(ImagePath(drive), drive.folder));
    }
    return result;
  }

  std::string root_;
  RunOptions options_;
  std::vector<ImageOfFolder> images_;
  std::string imagesFolder_;  // beside root_, never packed into an image

 private:
  std::string prefix_;
};

}  // namespace quentaro::e2e
