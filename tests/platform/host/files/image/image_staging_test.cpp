// The staging folder of a run: the folders of runs killed outright are removed
// by the next run, and no other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/host/files/image/image_drive_fixture.h"
#include "support/fat_image.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

using testing_support::PutImageFile;

// The private copies of a run killed outright stay in its staging folder
// until the next run on an image drive removes it: a folder of that name
// that holds the staging mark and that no living run holds locked.
TEST_F(ImageDriveTest, StagingFoldersOfKilledRunsAreRemoved) {
  QUENTARO_REQUIRE_IMAGE_TOOLS();
  ASSERT_TRUE(MakeImage());
  ASSERT_TRUE(PutImageFile(image_, "::/KELMAR.DAT", "x"));
  for (const std::string name : {"Killed", "Living", "NoMark", "toolong7"}) {
    MakeDirectory("tmp/quentaro-copies-" + name + "/C");
    testing_support::WriteHostFile(Host("tmp/quentaro-copies-" + name + "/C/KELMAR.DAT"), "copy");
    if (name != "NoMark") {
      testing_support::WriteHostFile(Host("tmp/quentaro-copies-" + name + "/.quentaro-copies"), "");
    }
  }
  const int living = open(Host("tmp/quentaro-copies-Living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(living, LOCK_EX | LOCK_NB), 0);
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  setenv("TMPDIR", Host("tmp").c_str(), 1);
  Map();
  std::uint16_t code = 0;
  EXPECT_EQ(ReadThrough("C:\\KELMAR.DAT", code), "x");
  if (previous != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  const std::set<std::string> left = Listing("tmp");
  EXPECT_FALSE(left.contains("quentaro-copies-Killed"));
  EXPECT_TRUE(left.contains("quentaro-copies-Living"));
  EXPECT_TRUE(left.contains("quentaro-copies-NoMark"));
  EXPECT_TRUE(left.contains("quentaro-copies-toolong7"));  // not a name of ours
  EXPECT_EQ(left.size(), 4u);                              // with the run's own
  DiscardPendingReplacements();                            // which the run's end removes
  EXPECT_EQ(Listing("tmp").size(), 3u);
  close(living);
}

}  // namespace
}  // namespace quentaro::platform
