#include "support/data_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/option_store.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using testing_support::DataFile;

// What the builder writes is what the store reads: each record where the
// store looks for it, the first and the last of each kind included, and the
// store saves it back byte for byte.
TEST(DataFileTest, TheStoreReadsWhatTheBuilderWrites) {
  const std::string long29 = "Twenty-nine characters, and..";
  const DataFile file = DataFile()
                            .Option('A', true, "Mouse")
                            .Option('B', false, long29 + "cut")
                            .Flag('M', 0x80)
                            .Reserved('M', 0x5A)
                            .Option('Z', true, "Last")
                            .Set(0, "First", "AZ")
                            .Set(3, "Games", "BD")
                            .Set(9, "A name of twenty....cut", "Z")
                            .SetFlag(5, 'C', 0x7F);
  ASSERT_EQ(file.Bytes().size(), sizeof OptionStore);

  testing_support::TempDrives drives = testing_support::MapTempDrives("C");
  testing_support::WriteHostFile(drives.Path('C', "KELMAR.DAT"), file.Bytes());
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  LoadOptionStore();
  ASSERT_TRUE(DataFileFound);
  EXPECT_FALSE(DataFileLoadFailed);

  struct OptionRow {
    char letter;
    std::uint8_t flag, reserved;
    std::string description;
  };
  for (const OptionRow& row :
       {OptionRow{'A', 1, 0, "Mouse"}, OptionRow{'B', 0, 0, long29}, OptionRow{'C', 0, 0, ""},
        OptionRow{'M', 0x80, 0x5A, ""}, OptionRow{'Z', 1, 0, "Last"}}) {
    SCOPED_TRACE(row.letter);
    EXPECT_EQ(OptionOf(row.letter).flag, row.flag);
    EXPECT_EQ(OptionOf(row.letter).reserved, row.reserved);
    EXPECT_EQ(OptionOf(row.letter).description.Str(), row.description);
  }
  struct SetRow {
    char digit;
    std::string name, on;
  };
  for (const SetRow& row :
       {SetRow{'0', "First", "AZ"}, SetRow{'3', "Games", "BD"}, SetRow{'5', "", "C"},
        SetRow{'9', "A name of twenty....", "Z"}, SetRow{'8', "", ""}}) {
    SCOPED_TRACE(row.digit);
    EXPECT_EQ(SetOf(row.digit).name.Str(), row.name);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const bool on = row.on.find(letter) != std::string::npos;
      EXPECT_EQ(SetOf(row.digit).flags[letter - 'A'], row.digit == '5' && on ? 0x7F
                                                      : on                   ? 1
                                                                             : 0)
          << letter;
    }
  }

  ASSERT_TRUE(SaveOptionStore());
  EXPECT_EQ(testing_support::ReadHostFile(drives.Path('C', "KELMAR.DAT")), file.Bytes());
  testing_support::RemoveTempDrives(drives);
}

// A text written over a longer one leaves the longer one's remnant, as the
// store's own texts do; a fresh file holds zeros there.
TEST(DataFileTest, TextsKeepTheBytesAfterTheirLength) {
  const std::string fresh = DataFile().Description('A', "Mouse").Bytes();
  EXPECT_EQ(fresh.substr(2, 8), std::string("\x05Mouse\0\0", 8));
  const std::string over = DataFile().Name(4, "Everyday").Name(4, "Ok").Bytes();
  EXPECT_EQ(over.substr(DataFile::SetAt(4), 10), std::string("\x02Okeryday\0", 10));
  EXPECT_EQ(DataFile::EveryByte(7).Bytes(), std::string(DataFile::Size, '\x07'));
}

}  // namespace
}  // namespace quentaro
