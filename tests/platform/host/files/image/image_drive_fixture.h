// What the tests of the image drive backend share: a fixture that makes a
// real FAT image as drive C: and reads and writes its files through the file
// layer's own procedures, and what their critical-error handlers saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fat_image.h"
#include "support/temp_drive.h"

namespace quentaro::platform {

class ImageDriveTest : public testing_support::TempDrivesTest {
 protected:
  void SetUp() override {
    TempDrivesTest::SetUp();
    image_ = Host("c.img");
  }
  void TearDown() override {
    ReleaseDataFileLocks();
    TempDrivesTest::TearDown();
  }

  // A fresh image (mkfs.fat -C) as drive C:, the current directory being on
  // no folder drive. Skips where the tools are missing.
  bool MakeImage(int kilobytes = 1440, int fatBits = 0, const std::string& label = "") {
    return testing_support::MakeFatImage(image_, kilobytes, fatBits, label);
  }
  bool Map(std::string& errorText, const std::string& extra = "") {
    return MapDrives("C=" + image_ + extra, "outside", errorText);
  }
  void Map() {
    std::string errorText;
    ASSERT_TRUE(Map(errorText)) << errorText;
  }

  // The whole contents of a file through the file layer, or the result code.
  std::string ReadThrough(const std::string& dosName, std::uint16_t& code) {
    BinaryFile file;
    OpenBinaryForReading(file, dosName);
    code = FetchIoResult();
    if (code != 0) return "";
    std::string bytes;
    char buffer[512];
    for (;;) {
      const std::uint16_t n = ReadBinary(file, buffer, sizeof buffer);
      if (n == 0) break;
      bytes.append(buffer, n);
    }
    CloseBinary(file);
    code = FetchIoResult();
    return bytes;
  }

  std::uint16_t WriteThrough(const std::string& dosName, const std::string& bytes,
                             std::uint32_t stamp = 0) {
    BinaryFile file;
    CreateBinary(file, dosName);
    if (const std::uint16_t code = FetchIoResult()) return code;
    WriteBinary(file, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
    FetchIoResult();
    if (stamp != 0) SetFileTime(file, stamp);
    FetchIoResult();
    CloseBinary(file);
    return FetchIoResult();
  }

  // Writes 250,000 bytes, more than a 160 KB image holds: the create and
  // every write succeed (into the private copy), and the close gives the
  // result code of the copy into the image.
  std::uint16_t WriteMoreThanTheImageHolds(const std::string& dosName) {
    BinaryFile file;
    CreateBinary(file, dosName);
    EXPECT_EQ(FetchIoResult(), 0);
    const std::string block(50000, 'z');
    for (int i = 0; i < 5; ++i) {
      WriteBinary(file, block.data(), static_cast<std::uint16_t>(block.size()));
      EXPECT_EQ(FetchIoResult(), 0);
    }
    CloseBinary(file);
    return FetchIoResult();
  }

  std::string image_;
};

// The critical-error events the handlers of these tests saw, and how many
// more times they ask for a retry.
inline std::vector<CriticalErrorEvent> Events;
inline int RetriesLeft = 0;

}  // namespace quentaro::platform
