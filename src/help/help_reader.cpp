/*
 * Fetches a topic's index entry and lays its line records out as pages, with the file position
 * carrying the place between calls: after a seek to the entry's first record, one ReadHelpPage
 * continues where the one before it stopped.
 */
#include "help/help_reader.h"

#include <algorithm>
#include <cstring>

namespace quentaro {

bool ReadHelpEntry(platform::RecordFile& file, std::uint16_t topic, HelpEntry& entry) {
  std::uint8_t record[HelpRecordSize];
  platform::SeekRecord(file, HelpIndexRecordOf(topic));
  const bool present = platform::ReadRecord(file, record);
  std::memcpy(&entry, record + HelpIndexOffsetOf(topic), sizeof entry);
  return present;
}

int UsableRowsPerPage(const HelpEntry& entry) {
  return std::clamp<int>(entry.rowsPerPage, 1, MaxHelpRowsPerPage);
}

void ReadHelpPage(platform::RecordFile& file, int rowsPerPage, HelpPage& page) {
  // Each pass stores one line and raises row by at least one, so this clamp also keeps lineCount
  // within page.lines.
  rowsPerPage = std::clamp(rowsPerPage, 1, MaxHelpRowsPerPage);
  page.startRecord = platform::RecordPosition(file);
  page.lineCount = 0;
  page.lastPage = false;
  int row = 1;
  bool pageEnds = false;
  while (!page.lastPage && !pageEnds && row <= rowsPerPage) {
    HelpLine line;
    // A topic without its end marker ends where the file does.
    if (!platform::ReadRecord(file, &line)) line = std::string_view(&HelpTopicEnd, 1);
    bool blankAfter = false;
    if (!line.Empty()) {
      const char marker = line.View().back();
      pageEnds = marker == HelpPageEnd;
      page.lastPage = marker == HelpTopicEnd;
      blankAfter = marker == HelpBlankAfter;
      if (pageEnds || page.lastPage || blankAfter)
        line.Assign(line.View().substr(0, line.Length() - 1));
    }
    // Raised before it is stored, so 16 plain lines land on rows 2 to 17.
    ++row;
    page.lines[page.lineCount++] = {row, line};
    if (blankAfter) ++row;
  }
}

}  // namespace quentaro
