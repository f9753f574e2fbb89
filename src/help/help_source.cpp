/*
 * Compiles the readable help text into the record file that the viewer pages through. ParseSource
 * walks the lines once and gathers the topics in a map ordered by number, while TranslateText
 * turns colour marks into inline codes and FinishTopic marks each topic's end. With all topics
 * known, CompileHelpSource checks related topics and page lengths, sizes the file and writes index
 * entries and text records into it. The first error stops the work and comes back as a message,
 * with no file bytes.
 */
#include "help/help_source.h"

#include <charconv>
#include <cstring>
#include <map>
#include <vector>

#include "help/help_format.h"

namespace quentaro {

namespace {

struct SourceLine {
  std::string bytes;  // the record's text, inline codes included, no marker yet
  char marker = 0;
  int sourceLine = 0;
};

// A zero in rows means the setting was not given, which ParseTopicLine refuses; a zero in related
// means there is no related topic.
struct Topic {
  int rows = 0;
  int position = 0;
  int related = 0;
  int sourceLine = 0;
  std::vector<SourceLine> lines;
};

struct Failure {
  int line;
  std::string message;
};

// The views point into source, so it must outlive them. A line feed at the very end adds no empty
// line, but "a\n\nb" gives three lines, the middle one empty.
std::vector<std::string_view> SplitLines(std::string_view source) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole text must be the number: "16x" fails because parsing stops before the x, and an empty
// text fails too. An out-of-range number is still stored in value, so callers must go by the
// result.
bool ParseNumber(std::string_view text, int low, int high, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// "@topic N rows=R position=P related=T"; rows is required.
bool ParseTopicLine(std::string_view line, int& number, Topic& topic, std::string& error) {
  const std::vector<std::string_view> words = Words(line);
  if (words.size() < 2 || !ParseNumber(words[1], 1, 65535, number)) {
    error = "@topic needs a topic number from 1 to 65535";
    return false;
  }
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::size_t equals = words[i].find('=');
    const std::string_view name = words[i].substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : words[i].substr(equals + 1);
    // Stays false for an unknown name and for a setting without "=", whose value is empty, so both
    // end in the same message as a number out of range.
    bool good = false;
    if (name == "rows") good = ParseNumber(value, 1, MaxHelpRowsPerPage, topic.rows);
    if (name == "position") good = ParseNumber(value, 0, 4, topic.position);
    if (name == "related") good = ParseNumber(value, 1, 255, topic.related);
    if (!good) {
      error = "bad setting \"" + std::string(words[i]) +
              "\" (rows=1..21, position=0..4, related=1..255)";
      return false;
    }
  }
  if (topic.rows == 0) {
    error = "@topic needs rows=1..21";
    return false;
  }
  return true;
}

// The record text of one source line: the colour marks become the viewer's
// inline codes. Fails on what the window cannot show.
bool TranslateText(std::string_view text, std::string& bytes, std::string& error) {
  bytes.clear();
  // Counts what takes room in the window, while bytes also holds the inline codes: "{ab}" gives 4
  // bytes but 2 cells. The two limits at the end are therefore checked separately.
  int cells = 0;
  char open = 0;  // the closing mark expected, or 0
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code > 126) {
      error = "only printable ASCII characters can be shown (a tab or another byte was found)";
      return false;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        error = "a backslash at the end of a line (write \\\\ for one)";
        return false;
      }
      c = text[++i];
    } else if (c == '{' || c == '<') {
      if (open != 0) {
        error =
            std::string("a mark opened inside another one (write \\") + c + " for the character)";
        return false;
      }
      // Remembering the closer instead of a flag makes "{a>" fail as well, since only "}" is
      // accepted there.
      open = c == '{' ? '}' : '>';
      bytes += c == '{' ? HelpMarkCode : HelpKeyCode;
      continue;
    } else if (c == '}' || c == '>') {
      if (open != c) {
        error = std::string("\"") + c + "\" closes no mark (write \\" + c + " for the character)";
        return false;
      }
      open = 0;
      bytes += HelpTextCode;
      continue;
    }
    bytes += c;
    ++cells;
  }
  if (open != 0) {
    error = std::string("a mark is not closed on its line (\"") + open + "\" missing)";
    return false;
  }
  if (cells > HelpLineCells) {
    error = "the line is " + std::to_string(cells) + " characters wide; the window shows " +
            std::to_string(HelpLineCells);
    return false;
  }
  // One byte of the record stays free for the marker.
  if (bytes.size() + 1 > HelpLine::Capacity()) {
    error = "the line holds too many colour marks to fit its record";
    return false;
  }
  return true;
}

// Lays the topic's pages out as the viewer will and refuses a page that
// would run over the topic's rows.
bool CheckPages(const Topic& topic, Failure& failure) {
  // Rows are counted as ReadHelpPage counts them, which would simply break the page where its rows
  // run out. With rows=3, three plain lines bring row to 4 and a fourth is refused; if the second
  // has a blank row after it, the third is already refused.
  int row = 1;
  bool newPage = true;
  for (const SourceLine& line : topic.lines) {
    if (!newPage && row > topic.rows) {
      failure = {line.sourceLine,
                 "the page runs over its " + std::to_string(topic.rows) +
                     " rows (end it earlier with @page, or give the topic more rows)"};
      return false;
    }
    newPage = false;
    ++row;
    if (line.marker == HelpBlankAfter) ++row;
    if (line.marker == HelpPageEnd) {
      row = 1;
      newPage = true;
    }
  }
  return true;
}

// Empty lines at the end are dropped first so that the end marker sits on the last real line. It
// replaces a blank-after or page marker there, so a closing @page adds no empty last page. A topic
// without lines stays empty and is refused by CompileHelpSource.
void FinishTopic(Topic& topic) {
  while (!topic.lines.empty() && topic.lines.back().bytes.empty() &&
         topic.lines.back().marker == 0) {
    topic.lines.pop_back();
  }
  if (!topic.lines.empty()) topic.lines.back().marker = HelpTopicEnd;
}

bool ParseSource(std::string_view source, std::map<int, Topic>& topics, Failure& failure) {
  // Points into the map; std::map keeps its elements in place when others are added.
  Topic* topic = nullptr;
  const std::vector<std::string_view> lines = SplitLines(source);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string_view line = lines[i];
    // Comments are skipped before anything else, so they neither end a paragraph nor take a row,
    // but they still count for line numbers. Text that begins with "#" is written "\#".
    if (!line.empty() && line.front() == '#') continue;
    std::string error;
    if (line.substr(0, 6) == "@topic") {
      if (topic != nullptr) FinishTopic(*topic);
      Topic parsed;
      int topicNumber = 0;
      if (!ParseTopicLine(line, topicNumber, parsed, error)) {
        failure = {number, error};
        return false;
      }
      if (topics.count(topicNumber) != 0) {
        failure = {number, "topic " + std::to_string(topicNumber) + " is given twice"};
        return false;
      }
      parsed.sourceLine = number;
      topic = &(topics[topicNumber] = parsed);
      continue;
    }
    if (topic == nullptr) {
      if (Words(line).empty()) continue;
      failure = {number, "text before the first @topic"};
      return false;
    }
    if (line == "@page") {
      if (topic->lines.empty() || topic->lines.back().marker == HelpPageEnd) {
        failure = {number, "@page with no line before it on its page"};
        return false;
      }
      // Overwrites a blank-after marker, so an empty line just before @page takes no row.
      topic->lines.back().marker = HelpPageEnd;
      continue;
    }
    if (!line.empty() && line.front() == '@') {
      failure = {number, "unknown directive (known: @topic, @page)"};
      return false;
    }
    // Only the first empty line after text becomes a marker; a further one gets a record of its
    // own. For "a", two empty lines and "b", the records are "a" with the marker, an empty one and
    // "b", shown on rows 2, 4 and 5.
    if (line.empty() && !topic->lines.empty() && topic->lines.back().marker == 0 &&
        !topic->lines.back().bytes.empty()) {
      topic->lines.back().marker = HelpBlankAfter;
      continue;
    }
    SourceLine text;
    text.sourceLine = number;
    if (!TranslateText(line, text.bytes, error)) {
      failure = {number, error};
      return false;
    }
    if (line.empty() && topic->lines.empty()) continue;  // nothing above it yet
    topic->lines.push_back(text);
  }
  if (topic != nullptr) FinishTopic(*topic);
  return true;
}

// Writes in place, so the file must already have its full size. The offset lets several index
// entries share one record.
void PutRecord(std::string& file, std::size_t record, const void* bytes, std::size_t size,
               std::size_t offset = 0) {
  std::memcpy(&file[record * HelpRecordSize + offset], bytes, size);
}

}  // namespace

HelpCompileResult CompileHelpSource(std::string_view source) {
  HelpCompileResult result;
  std::map<int, Topic> topics;
  Failure failure{0, ""};
  if (!ParseSource(source, topics, failure)) {
    result.errorLine = failure.line;
    result.error = failure.message;
    return result;
  }
  if (topics.empty()) {
    result.error = "the source holds no @topic";
    return result;
  }
  // Goes by topic number, not source order, so with several faulty topics the lowest number is
  // reported. The result of CheckPages can be ignored because failure.line tells the same.
  for (const auto& [number, topic] : topics) {
    if (topic.lines.empty())
      failure = {topic.sourceLine, "the topic has no text"};
    else if (topic.related != 0 && topics.count(topic.related) == 0)
      failure = {topic.sourceLine,
                 "related topic " + std::to_string(topic.related) + " is not in the source"};
    else
      CheckPages(topic, failure);
    if (failure.line != 0) {
      result.errorLine = failure.line;
      result.error = failure.message;
      return result;
    }
  }

  // The index must reach the highest topic number, which is the map's last key; the text records
  // start right behind it.
  const std::size_t indexRecords =
      HelpIndexRecordOf(static_cast<std::uint16_t>(topics.rbegin()->first)) + 1;
  std::size_t records = indexRecords;
  for (const auto& entry : topics) records += entry.second.lines.size();
  // Record numbers are stored in 16 bits, so 65535 is the last one an entry can name.
  if (records > 65536) {
    result.error = "the help file would need more than 65536 records";
    return result;
  }
  // The zero fill gives topic numbers missing from the source a rowsPerPage of 0, which ViewTopic
  // takes as no help.
  result.file.assign(records * HelpRecordSize, '\0');
  std::size_t next = indexRecords;
  for (const auto& [number, topic] : topics) {
    HelpEntry entry;
    entry.SetFirstRecord(static_cast<std::uint16_t>(next));
    // The ranges enforced by ParseTopicLine make these three casts lossless.
    entry.position = static_cast<std::uint8_t>(topic.position);
    entry.rowsPerPage = static_cast<std::uint8_t>(topic.rows);
    entry.relatedTopic = static_cast<std::uint8_t>(topic.related);
    const auto t = static_cast<std::uint16_t>(number);
    PutRecord(result.file, HelpIndexRecordOf(t), &entry, sizeof entry, HelpIndexOffsetOf(t));
    for (const SourceLine& line : topic.lines) {
      std::string bytes = line.bytes;
      // The marker must come last because ReadHelpPage looks only at the final byte.
      if (line.marker != 0) bytes += line.marker;
      const HelpLine record = bytes;
      PutRecord(result.file, next++, &record, sizeof record);
    }
  }
  result.ok = true;
  return result;
}

}  // namespace quentaro
