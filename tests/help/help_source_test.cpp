#include "help/help_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "help/help_format.h"

namespace quentaro {
namespace {

HelpEntry EntryOf(const std::string& file, std::uint16_t topic) {
  HelpEntry entry;
  std::memcpy(&entry,
              file.data() + HelpIndexRecordOf(topic) * HelpRecordSize + HelpIndexOffsetOf(topic),
              sizeof entry);
  return entry;
}

std::string LineAt(const std::string& file, std::size_t record) {
  HelpLine line;
  std::memcpy(&line, file.data() + record * HelpRecordSize, sizeof line);
  return line.Str();
}

TEST(HelpSourceTest, TopicsBecomeIndexEntriesAndMarkedLines) {
  const HelpCompileResult result = CompileHelpSource(
      "# a comment\n"
      "@topic 2 rows=5 position=3 related=10\n"
      "{Title}\n"
      "\n"
      "Press <F1> \\{now\\}\n"
      "@page\n"
      "last\n"
      "\n"
      "\n"
      "@topic 10 rows=21\n"
      "one\r\n");
  ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
  // Topics up to 10 need two index records; the text follows in topic order.
  ASSERT_EQ(result.file.size(), (2 + 4) * HelpRecordSize);
  const HelpEntry two = EntryOf(result.file, 2);
  EXPECT_EQ(two.FirstRecord(), 2);
  EXPECT_EQ(two.position, 3);
  EXPECT_EQ(two.rowsPerPage, 5);
  EXPECT_EQ(two.relatedTopic, 10);
  EXPECT_EQ(LineAt(result.file, 2), "\x02Title\x01\n");
  EXPECT_EQ(LineAt(result.file, 3),
            "Press \x03"
            "F1\x01 {now}\x0C");
  EXPECT_EQ(LineAt(result.file, 4), "last\x1A");  // trailing empty lines dropped
  const HelpEntry ten = EntryOf(result.file, 10);
  EXPECT_EQ(ten.FirstRecord(), 5);
  EXPECT_EQ(ten.rowsPerPage, 21);
  EXPECT_EQ(ten.relatedTopic, 0);
  EXPECT_EQ(LineAt(result.file, 5), "one\x1A");
  // Topic 9 sits at offset 0 of record 0 and was not given: all zero.
  EXPECT_EQ(EntryOf(result.file, 9).rowsPerPage, 0);
}

TEST(HelpSourceTest, EmptyLinesInARowKeepAnEmptyRecord) {
  const HelpCompileResult result = CompileHelpSource("@topic 1 rows=9\na\n\n\nb\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(LineAt(result.file, 1), "a\n");
  EXPECT_EQ(LineAt(result.file, 2), "");
  EXPECT_EQ(LineAt(result.file, 3), "b\x1A");
}

TEST(HelpSourceTest, RefusesWhatWouldNotShowWithItsLine) {
  const std::string wide(41, 'x');
  const std::string fits(40, 'x');
  struct Refusal {
    std::string source;
    int line;
    const char* words;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {"@topic 1 rows=3\n" + wide + "\n", 2, "41 characters wide"},
           {"@topic 1 rows=3\n{" + fits + "}\nok\n", 0, nullptr},
           {"@topic 1 rows=2\na\nb\nc\n", 4, "runs over its 2 rows"},
           {"@topic 1 rows=2\na\n\nb\n", 4, "runs over its 2 rows"},
           {"@topic 1 rows=2\na\nb\n@page\nc\nd\n", 0, nullptr},
           {"@topic 1 rows=22\na\n", 1, "bad setting"},
           {"@topic 1 rows=0\na\n", 1, "bad setting"},
           {"@topic 1\na\n", 1, "needs rows"},
           {"@topic 0 rows=3\na\n", 1, "topic number"},
           {"@topic 1 rows=3 colour=4\na\n", 1, "bad setting"},
           {"@topic 1 rows=3 related=2\na\n", 1, "related topic 2"},
           {"@topic 1 rows=3\na\n@topic 1 rows=3\nb\n", 3, "given twice"},
           {"@topic 1 rows=3\n", 1, "no text"},
           {"text\n@topic 1 rows=3\na\n", 1, "before the first"},
           {"@topic 1 rows=3\n@page\n", 2, "@page with no line"},
           {"@topic 1 rows=3\na\n@pgae\n", 3, "unknown directive"},
           {"@topic 1 rows=3\n{open\n", 2, "not closed"},
           {"@topic 1 rows=3\nx}\n", 2, "closes no mark"},
           {"@topic 1 rows=3\n{a<b>}\n", 2, "inside another"},
           {"@topic 1 rows=3\ntab\there\n", 2, "printable ASCII"},
           {"@topic 1 rows=3\ncaf\xc3\xa9\n", 2, "printable ASCII"},
           {"@topic 1 rows=3\nend\\\n", 2, "backslash"},
           {"@topic 1 rows=3\n{a}{b}{c}{d}{e}{f}{g}{h}{i}{j}{k}{l}{m}{n}{o}{p}\n", 2,
            "too many colour marks"},
           {"# nothing\n", 0, "no @topic"},
       }) {
    const HelpCompileResult result = CompileHelpSource(c.source);
    if (c.words == nullptr) {
      EXPECT_TRUE(result.ok) << c.source << result.error;
      continue;
    }
    EXPECT_FALSE(result.ok) << c.source;
    EXPECT_EQ(result.errorLine, c.line) << c.source << result.error;
    EXPECT_NE(result.error.find(c.words), std::string::npos) << c.source << result.error;
  }
}

// The shipped help source compiles and has the topics the screens ask for.
TEST(HelpSourceTest, TheProgramsHelpSourceCompiles) {
  std::ifstream in("data/help/quentaro-help.txt", std::ios::binary);
  ASSERT_TRUE(in) << "run from the source folder";
  std::stringstream source;
  source << in.rdbuf();
  const HelpCompileResult result = CompileHelpSource(source.str());
  ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
  for (std::uint16_t topic : {1, 2, 3})
    EXPECT_GT(EntryOf(result.file, topic).rowsPerPage, 0) << topic;
  EXPECT_NE(EntryOf(result.file, 1).relatedTopic, 0);
}

}  // namespace
}  // namespace quentaro
