// Arbitrary bytes as the help file: every topic's entry and pages are read
// as the viewer reads them, paging forward to the topic's end.
#include <cstdlib>

#include "fuzz_support.h"
#include "help/help_reader.h"

using namespace quentaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteFile(fuzzing::FuzzDriveRoot + "/QUENTARO.DAT", data, size);
  platform::RecordFile file;
  if (!platform::OpenProgramFile(file, "QUENTARO.DAT", HelpRecordSize)) abort();
  const std::uint16_t topics[] = {0, 1, 2, 3, 8, 9, 10, 17, 255, 65535};
  for (const std::uint16_t topic : topics) {
    HelpEntry entry;
    if (!ReadHelpEntry(file, topic, entry)) continue;
    const int rows = UsableRowsPerPage(entry);
    if (rows < 1 || rows > MaxHelpRowsPerPage) abort();
    platform::SeekRecord(file, entry.FirstRecord());
    HelpPage page;
    // A page reads at least one record, so a topic ends within the file's
    // records plus one page; the bound only keeps each run short.
    for (int pages = 0; pages < 64; ++pages) {
      ReadHelpPage(file, rows, page);
      if (page.lineCount < 1 || page.lineCount > rows) abort();
      for (int i = 0; i < page.lineCount; ++i) {
        if (page.lines[i].row < 2 || page.lines[i].row > rows + 1) abort();
        if (page.lines[i].text.Length() > HelpLine::Capacity()) abort();
      }
      if (page.lastPage) break;
    }
  }
  platform::CloseRecordFile(file);
  return 0;
}
