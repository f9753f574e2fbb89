/*
 * Checks the compiler that turns help source text into a file of fixed-size records, first on
 * small sources written in the tests, then on the help text that ships with the program. A
 * compiled file starts with index records and continues with one text line per record. EntryOf and
 * LineAt pick both kinds out of the raw bytes, so the tests look at the stored layout itself. The
 * shipped text is compiled once for its fixture and kept in file_. Prose turns a topic of it back
 * into running text, which is then compared with the index entries and with the program's own
 * constants.
 */
#include "help/help_source.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "core/generator.h"
#include "core/option_store.h"
#include "help/help_format.h"
#include "support/shipped_files.h"

namespace quentaro {
namespace {

// The topic must have a slot in the file's index, since nothing here checks the bounds. The entry
// is copied out with memcpy because its place in the bytes need not be aligned for the type.
HelpEntry EntryOf(const std::string& file, std::uint16_t topic) {
  HelpEntry entry;
  std::memcpy(&entry,
              file.data() + HelpIndexRecordOf(topic) * HelpRecordSize + HelpIndexOffsetOf(topic),
              sizeof entry);
  return entry;
}

// The record counts from the start of the file, index records included, so the first text line is
// not record 0. It must lie within the file, as the copy takes a whole HelpLine unchecked.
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
  // Records 0 and 1 are the index, so topic 2 has its three lines in records 2 to 4 and topic 10
  // starts at record 5.
  const HelpEntry two = EntryOf(result.file, 2);
  EXPECT_EQ(two.FirstRecord(), 2);
  EXPECT_EQ(two.position, 3);
  EXPECT_EQ(two.rowsPerPage, 5);
  EXPECT_EQ(two.relatedTopic, 10);
  // The empty source line after the title takes no record of its own: it becomes the line feed at
  // the end of the title's record.
  EXPECT_EQ(LineAt(result.file, 2), "\x02Title\x01\n");
  // The literal is split after \x03 because a hexadecimal escape takes every hex digit that
  // follows, and the F of F1 is one. The @page line also takes no record; it shows as the \x0C
  // that ends the line before it.
  EXPECT_EQ(LineAt(result.file, 3),
            "Press \x03"
            "F1\x01 {now}\x0C");
  EXPECT_EQ(LineAt(result.file, 4), "last\x1A");  // trailing empty lines dropped
  const HelpEntry ten = EntryOf(result.file, 10);
  EXPECT_EQ(ten.FirstRecord(), 5);
  EXPECT_EQ(ten.rowsPerPage, 21);
  EXPECT_EQ(ten.relatedTopic, 0);
  // The source line ended in \r\n, and neither character may reach the record.
  EXPECT_EQ(LineAt(result.file, 5), "one\x1A");
  // Topic 9 sits at offset 0 of record 0 and was not given: all zero.
  EXPECT_EQ(EntryOf(result.file, 9).rowsPerPage, 0);
}

TEST(HelpSourceTest, EmptyLinesInARowKeepAnEmptyRecord) {
  const HelpCompileResult result = CompileHelpSource("@topic 1 rows=9\na\n\n\nb\n");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(LineAt(result.file, 1), "a\n");
  // Of the three line ends after "a", the second makes the line feed in record 1 and the third
  // needs this empty record, so "b" moves on to record 3.
  EXPECT_EQ(LineAt(result.file, 2), "");
  EXPECT_EQ(LineAt(result.file, 3), "b\x1A");
}

TEST(HelpSourceTest, RefusesWhatWouldNotShowWithItsLine) {
  // These two stand on either side of the width limit: 41 characters are refused and 40 pass, even
  // inside braces, which do not count towards the width.
  const std::string wide(41, 'x');
  const std::string fits(40, 'x');
  // A row whose words are nullptr is a source that must compile. In the others, line is the source
  // line to blame, counted from 1, or 0 when the error belongs to no single line, and words is a
  // part of the message.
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

// The shipped help source, compiled.
HelpCompileResult CompileShippedHelp() {
  const std::string source = testing_support::ShippedHelpSource();
  // An unreadable source comes back as a result whose error names the path, so the callers'
  // assertions print that instead of a complaint about an empty text.
  if (source.empty()) {
    HelpCompileResult missing;
    missing.error =
        testing_support::SourceTreePath("data/help/quentaro-help.txt") + " cannot be read";
    return missing;
  }
  return CompileHelpSource(source);
}

// The shipped help source compiles and has the topics the screens ask for.
TEST(HelpSourceTest, TheProgramsHelpSourceCompiles) {
  const HelpCompileResult result = CompileShippedHelp();
  ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
  for (std::uint16_t topic : {1, 2, 3})
    EXPECT_GT(EntryOf(result.file, topic).rowsPerPage, 0) << topic;
  EXPECT_NE(EntryOf(result.file, 1).relatedTopic, 0);
}

// ---- The shipped help texts ----

class ShippedHelpTest : public testing::Test {
 protected:
  // When the assertion fails it returns before the assignment, and file_ stays empty.
  static void SetUpTestSuite() {
    const HelpCompileResult result = CompileShippedHelp();
    ASSERT_TRUE(result.ok) << result.errorLine << ": " << result.error;
    file_ = result.file;
  }

  // A topic's text as the viewer shows it, its lines joined by single
  // blanks: marks dropped, key names in <>, as the source writes them.
  static std::string Prose(std::uint16_t topic) {
    std::string prose;
    bool inKey = false;
    // The topic normally ends at its end mark; the size bound stops the walk if that mark is
    // missing.
    for (std::size_t record = EntryOf(file_, topic).FirstRecord();
         record * HelpRecordSize < file_.size(); ++record) {
      const std::string line = LineAt(file_, record);
      for (const char c : line) {
        if (c == HelpKeyCode) {
          prose += '<';
          inKey = true;
        } else if (c == HelpTextCode || c == HelpMarkCode) {
          if (inKey) prose += '>';
          // A text or mark code ends a key name, as does the end of the line further down, so each
          // '<' gets its '>'. Other control codes, such as line feeds and page ends, are dropped.
          inKey = false;
        } else if (static_cast<unsigned char>(c) >= ' ' &&
                   (c != ' ' || (!prose.empty() && prose.back() != ' '))) {
          prose += c;
        }
      }
      if (inKey) prose += '>';
      inKey = false;
      // The blank lets a phrase be found even where the source breaks it over two lines. It also
      // means that text which is not empty ends in a blank, which the searches for a phrase plus "
      // " rely on.
      if (!prose.empty() && prose.back() != ' ') prose += ' ';
      if (!line.empty() && line.back() == HelpTopicEnd) break;
    }
    return prose;
  }

  static std::string file_;
};

std::string ShippedHelpTest::file_;

// Both tests below depend on this count, so a new topic needs it raised as well as a row in the
// topics table.
constexpr std::uint16_t ShippedTopics = 8;

// Each topic's layout and its F1 link, and the promise its text makes of
// that link: the related topic is the one the text says F1 shows.
TEST_F(ShippedHelpTest, EveryTopicLinksWhereItsTextSays) {
  struct Topic {
    std::uint16_t topic;
    const char* title;
    std::uint16_t related;
    const char* promise;  // the line that tells what F1 shows; nullptr: none
  };
  const Topic topics[] = {
      {1, "The option editor", 4, "Press <F1> for the template syntax."},
      {2, "The option menu", 6, "Press <F1> to read about option sets."},
      {3, "Editing a description", 8, "Press <F1> for the control keys."},
      {4, "Templates", 5, "Press <F1> for examples."},
      {5, "Conditions: examples", 7, "Press <F1> for the command line."},
      {6, "Option sets", 7, nullptr},
      {7, "The command line", 0, nullptr},
      {8, "Control keys while editing", 0, nullptr},
  };
  for (const Topic& t : topics) {
    SCOPED_TRACE("topic " + std::to_string(t.topic));
    const HelpEntry entry = EntryOf(file_, t.topic);
    EXPECT_EQ(entry.rowsPerPage, 16);
    EXPECT_EQ(entry.position, 0);
    EXPECT_EQ(entry.relatedTopic, t.related);
    const std::string prose = Prose(t.topic);
    // The blank after the title makes sure its last word is complete and not the start of a longer
    // one.
    EXPECT_EQ(prose.substr(0, std::strlen(t.title) + 1), std::string(t.title) + " ") << prose;
    // The one mention of F1, when there is one, says what it shows.
    const std::size_t promise = prose.find("Press <F1>");
    if (t.promise == nullptr) {
      EXPECT_EQ(promise, std::string::npos) << prose;
    } else {
      EXPECT_EQ(promise, prose.find(t.promise + std::string(" "))) << t.promise << " in " << prose;
      // Needed beside the comparison above, which would also hold if both searches found nothing.
      EXPECT_NE(promise, std::string::npos) << t.promise << " in " << prose;
      EXPECT_EQ(prose.find("Press <F1>", promise + 1), std::string::npos) << prose;
    }
  }
  // No topic beyond these.
  const std::size_t indexRecords = HelpIndexRecordOf(ShippedTopics) + 1;
  // Text starts right after the index, so this shows that the index has no record more than the
  // last topic needs. The loop then checks the unused slots in its last record.
  EXPECT_EQ(EntryOf(file_, 1).FirstRecord(), indexRecords);
  for (std::uint16_t topic = ShippedTopics + 1; topic <= HelpEntriesPerRecord * indexRecords;
       ++topic) {
    EXPECT_EQ(EntryOf(file_, topic).rowsPerPage, 0) << topic;
  }
}

// What the help texts say about limits and counts is what the program does:
// each stated number is built from the program's own value, and every
// number the texts show is one of these or a part of an example.
TEST_F(ShippedHelpTest, EveryNumberTheHelpStatesIsTheProgramsOwn) {
  // Indexed by the value itself, so SetCount and the restart wait must not exceed ten.
  const char* words[] = {"zero", "one",   "two",   "three", "four", "five",
                         "six",  "seven", "eight", "nine",  "ten"};
  const auto n = [](std::size_t value) { return std::to_string(value); };
  struct Statement {
    std::uint16_t topic;
    std::string phrase;
  };
  constexpr int RestartWaitSeconds = 2;  // /R+ waits this long (Machine.Delay of 2000 ms)
  const Statement statements[] = {
      {1, "All " + n(OptionCount) + " options are on this screen"},
      {2, "a name of up to " + n(decltype(OptionSet::name)::Capacity()) + " characters."},
      {2, "show the " + std::string(words[SetCount]) + " sets"},
      {3, "a description holds up to " + n(decltype(OptionEntry::description)::Capacity()) +
              " characters."},
      {4, "a line longer than " + n(LineCapacity) + " characters is cut."},
      {6, "the on and off states of all " + n(OptionCount) + " options under a digit, 0 to " +
              n(SetCount - 1) + ","},
      {6, "Without a digit, set 0 is meant."},
      {7, "restart after " + std::string(words[RestartWaitSeconds]) + " seconds,"},
      // Parts of examples.
      {4, "DEVICE=C:\\DOS\\EMM386.EXE"},
      {6, "quentaro /L3 load set 3"},
      {6, "quentaro /S3 save into set 3"},
  };
  for (std::uint16_t topic = 1; topic <= ShippedTopics; ++topic) {
    SCOPED_TRACE("topic " + std::to_string(topic));
    const std::string prose = Prose(topic);
    // One flag for each character of the prose, set where an expected phrase was found. Only the
    // first place of a phrase is marked, so a number repeated elsewhere needs a statement of its
    // own.
    std::vector<bool> covered(prose.size(), false);
    for (const Statement& s : statements) {
      if (s.topic != topic) continue;
      const std::size_t at = prose.find(s.phrase);
      EXPECT_NE(at, std::string::npos) << "\"" << s.phrase << "\" in " << prose;
      // The test for npos keeps a missing phrase, already reported above, from marking anything.
      for (std::size_t i = at; at != std::string::npos && i < at + s.phrase.size(); ++i) {
        covered[i] = true;
      }
    }
    // Digits outside key names (<F1>, <0>..<9> name keys, not numbers).
    bool inKey = false;
    for (std::size_t i = 0; i < prose.size(); ++i) {
      if (prose[i] == '<' || prose[i] == '>') inKey = prose[i] == '<';
      if (!inKey && std::isdigit(static_cast<unsigned char>(prose[i])) && !covered[i]) {
        // The loop after the report skips the remaining digits, so a number such as 386 gives one
        // failure and not three.
        ADD_FAILURE() << "a number no statement accounts for at \"" << prose.substr(i, 20)
                      << "\" in " << prose;
        while (i < prose.size() && std::isdigit(static_cast<unsigned char>(prose[i]))) ++i;
      }
    }
  }
}

}  // namespace
}  // namespace quentaro
