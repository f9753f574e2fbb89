// The help file's layout: 48-byte records numbered from 0. The index comes
// first, nine 5-byte entries to a record; the topics' text lines follow, one
// line to a record (a length byte, then up to 47 characters). The help
// compiler writes this layout and the viewer reads it, so it must stay exact.
#pragma once

#include <cstdint>

#include "platform/counted_string.h"

namespace quentaro {

constexpr std::uint16_t HelpRecordSize = 48;

// One text line of the help file: exactly one record.
using HelpLine = CountedString<47>;
static_assert(sizeof(HelpLine) == HelpRecordSize);

// The entry of one topic in the index, byte for byte.
struct HelpEntry {
  std::uint8_t firstRecordLow = 0;  // record of the topic's first line, low byte first
  std::uint8_t firstRecordHigh = 0;
  std::uint8_t position = 0;      // 0 away from the cursor, 1 top left, 2 top right,
                                  // 3 bottom left, 4 and above bottom right
  std::uint8_t rowsPerPage = 0;   // 1 to 21; the window is that many rows plus 4 high
  std::uint8_t relatedTopic = 0;  // shown by F1 inside the viewer; 0 = none

  std::uint16_t FirstRecord() const {
    return static_cast<std::uint16_t>(firstRecordLow | (firstRecordHigh << 8));
  }
  void SetFirstRecord(std::uint16_t record) {
    firstRecordLow = static_cast<std::uint8_t>(record & 0xFF);
    firstRecordHigh = static_cast<std::uint8_t>(record >> 8);
  }
};
static_assert(sizeof(HelpEntry) == 5);

constexpr int HelpEntriesPerRecord = 9;
constexpr int MaxHelpRowsPerPage = 21;

// Topic t's entry: record (t - 1) div 9 at byte 5 * (t mod 9), so record k
// holds topics 9k+1 .. 9k+8 at bytes 5 to 40 and topic 9k+9 at byte 0.
constexpr std::uint32_t HelpIndexRecordOf(std::uint16_t topic) {
  return topic == 0 ? 0 : (topic - 1u) / HelpEntriesPerRecord;
}
constexpr std::uint32_t HelpIndexOffsetOf(std::uint16_t topic) {
  return 5u * (topic % HelpEntriesPerRecord);
}

// The last character of a line may be one of these; it is not shown.
constexpr char HelpPageEnd = 12;     // form feed: the page ends after this line
constexpr char HelpTopicEnd = 26;    // the topic ends after this line
constexpr char HelpBlankAfter = 10;  // an empty row follows this line

// Inline codes the help lines use (the viewer puts its colours into the
// palette entries they select): text, marked text, key names.
constexpr char HelpTextCode = 1;
constexpr char HelpMarkCode = 2;
constexpr char HelpKeyCode = 3;

// Where a help line starts in the window, and how many cells it may fill
// so that it stays inside the part of the window a new page clears.
constexpr int HelpTextColumn = 2;
constexpr int HelpLineCells = 40;

}  // namespace quentaro
