/*
 * Builds small help files on a temporary C: drive and reads them back through the index and page
 * readers. A file is a row of fixed-size records: index entries first, found by topic number, then
 * text lines that each begin with a length byte. Reading a topic means fetching its entry, seeking
 * to its first record and then calling ReadHelpPage repeatedly, each call going on from the file
 * position the last one left. Damaged and truncated files are covered as well.
 */
#include "help/help_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "help/help_source.h"
#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro {
namespace {

using namespace testing_support;

class HelpReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { drives_ = MapTempDrives("C"); }
  // The file is closed before its folder is removed, since some hosts refuse to delete an open
  // file.
  void TearDown() override {
    platform::CloseRecordFile(file_);
    RemoveTempDrives(drives_);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on with a file that isn't
  // open.
  void Open(const std::string& bytes) {
    WriteHostFile(drives_.Path('C', "QUENTARO.DAT"), bytes);
    ASSERT_TRUE(platform::OpenProgramFile(file_, "QUENTARO.DAT", HelpRecordSize));
  }
  // Pads with zero bytes to a full record. The text must fit in HelpRecordSize - 1 bytes, because
  // a longer one would lengthen the string and shift every record after it.
  static std::string Record(std::string text) {
    std::string record(HelpRecordSize, '\0');
    record[0] = static_cast<char>(text.size());
    record.replace(1, text.size(), text);
    return record;
  }
  TempDrives drives_;
  platform::RecordFile file_;
};

TEST_F(HelpReaderTest, IndexEntriesSitWhereTheirTopicNumberSays) {
  std::string index(2 * HelpRecordSize, '\0');
  for (std::uint16_t topic = 1; topic <= 10; ++topic) {
    // Byte 3 of an entry holds the rows per page. Storing the topic number there shows later which
    // entry was really read.
    index[HelpIndexRecordOf(topic) * HelpRecordSize + HelpIndexOffsetOf(topic) + 3] =
        static_cast<char>(topic);
  }
  Open(index);
  EXPECT_EQ(HelpIndexOffsetOf(1), 5u);
  EXPECT_EQ(HelpIndexOffsetOf(8), 40u);
  // Entries are five bytes and nine share a record. Topic 9 wraps to offset 0 of record 0, ahead
  // of topic 1 at offset 5, and topic 10 moves on to record 1.
  EXPECT_EQ(HelpIndexOffsetOf(9), 0u);
  EXPECT_EQ(HelpIndexRecordOf(9), 0u);
  EXPECT_EQ(HelpIndexRecordOf(10), 1u);
  HelpEntry entry;
  for (std::uint16_t topic = 1; topic <= 10; ++topic) {
    ASSERT_TRUE(ReadHelpEntry(file_, topic, entry));
    EXPECT_EQ(entry.rowsPerPage, topic);
  }
  // Topic 19 would be in record 2, which the file lacks.
  EXPECT_FALSE(ReadHelpEntry(file_, 19, entry));
  // A failed read clears the entry, so the 10 left by the loop doesn't survive.
  EXPECT_EQ(entry.rowsPerPage, 0);
}

TEST_F(HelpReaderTest, ThirtyLinesOfTwelveRowsMakeThreePages) {
  std::string source = "@topic 1 rows=12\n";
  for (int i = 1; i <= 30; ++i) {
    source += "line " + std::to_string(i) + "\n";
    if (i == 12 || i == 24) source += "@page\n";
  }
  Open(CompileHelpSource(source).file);
  HelpEntry entry;
  ASSERT_TRUE(ReadHelpEntry(file_, 1, entry));
  platform::SeekRecord(file_, entry.FirstRecord());
  HelpPage page;
  for (int first : {1, 13, 25}) {
    ReadHelpPage(file_, UsableRowsPerPage(entry), page);
    const int count = first == 25 ? 6 : 12;
    ASSERT_EQ(page.lineCount, count);
    EXPECT_EQ(page.lines[0].text.Str(), "line " + std::to_string(first));
    EXPECT_EQ(page.lines[0].row, 2);
    // Text starts on row 2, so 12 lines end on row 13 and the final 6 on row 7.
    EXPECT_EQ(page.lines[count - 1].row, count + 1);
    EXPECT_EQ(page.lastPage, first == 25);
  }
}

TEST_F(HelpReaderTest, MarkersShapeThePage) {
  // No markers at all: the page still ends after its rows.
  Open(Record("") + Record("one\n") + Record("two\x0C") + Record("three") + Record("four") +
       Record("five") + Record("six\x1A"));
  platform::SeekRecord(file_, 1);
  HelpPage page;
  // Nine rows are allowed, but the form feed after "two" ends the page at two lines.
  ReadHelpPage(file_, 9, page);
  ASSERT_EQ(page.lineCount, 2);
  EXPECT_EQ(page.lines[0].text.Str(), "one");
  EXPECT_EQ(page.lines[1].text.Str(), "two");
  EXPECT_EQ(page.lines[1].row, 4);  // a blank row after "one"
  EXPECT_FALSE(page.lastPage);
  // Goes on at record 3 and takes "three" and "four", full at two rows without a marker, which
  // leaves the file at record 5, "five".
  ReadHelpPage(file_, 2, page);
  ASSERT_EQ(page.lineCount, 2);
  EXPECT_EQ(page.lines[1].text.Str(), "four");
  EXPECT_EQ(page.startRecord, 3u);
  EXPECT_EQ(platform::RecordPosition(file_), 5u);
}

TEST_F(HelpReaderTest, AFileThatEndsTooSoonEndsTheTopic) {
  // A topic without its end marker, the file cut inside a record, a length
  // byte beyond the record, and rows per page outside 1..21.
  Open(Record("") + std::string("\xFF") + std::string(47, 'x') + Record("no end") + "abc");
  platform::SeekRecord(file_, 1);
  HelpPage page;
  // With 200 rows allowed, only the end of the file can stop this page. The length byte 255 is cut
  // to the 47 bytes the record holds, and the partial record "abc" counts as an empty last line.
  ReadHelpPage(file_, 200, page);
  ASSERT_EQ(page.lineCount, 3);
  EXPECT_EQ(page.lines[0].text.Length(), 47u);
  EXPECT_EQ(page.lines[1].text.Str(), "no end");
  EXPECT_EQ(page.lines[2].text.Str(), "");
  EXPECT_TRUE(page.lastPage);

  // Even a position far past the end, with zero rows asked for, gives one line and the last-page
  // flag, so a caller paging through a topic still comes to an end.
  platform::SeekRecord(file_, 70000);
  ReadHelpPage(file_, 0, page);
  EXPECT_EQ(page.lineCount, 1);
  EXPECT_TRUE(page.lastPage);

  HelpEntry entry;
  entry.rowsPerPage = 0;
  EXPECT_EQ(UsableRowsPerPage(entry), 1);
  entry.rowsPerPage = 255;
  EXPECT_EQ(UsableRowsPerPage(entry), 21);
}

TEST_F(HelpReaderTest, ProgramFilesLeaveNoResultCode) {
  // Clears any pending result code first, so the 0 expected below speaks for the two failed opens
  // alone.
  platform::FetchIoResult();
  EXPECT_FALSE(platform::OpenProgramFile(file_, "NOHELP.DAT", HelpRecordSize));
  MakeHostFolder(drives_.Path('C', "FOLDER.DAT"));
  EXPECT_FALSE(platform::OpenProgramFile(file_, "FOLDER.DAT", HelpRecordSize));
  EXPECT_EQ(platform::FetchIoResult(), 0);
  // Found whatever the case of its host name.
  WriteHostFile(drives_.Path('C', "quentaro.dat"), Record("x"));
  EXPECT_TRUE(platform::OpenProgramFile(file_, "QUENTARO.DAT", HelpRecordSize));
}

}  // namespace
}  // namespace quentaro
