/*
 * Drives the text-file calls against real files in a temporary folder mapped as drive C:, and
 * compares the lines, the bytes and the I/O codes that come back. Input bytes are written straight
 * to the host folder and read through a TextFile; output goes the other way, through a TextFile
 * and back from the host folder. Calls such as ReadTextLine leave their failure for FetchIoResult,
 * so a test fetches the code right after the step it judges. ReadLines is the shared reading loop,
 * and ReferenceLines gives it a second, simpler answer to agree with on generated input.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/temp_drive.h"

namespace quentaro::platform {
namespace {

class TextFilesTest : public testing_support::TempDrivesTest {
 protected:
  void SetUp() override {
    TempDrivesTest::SetUp();
    // Host folder "c" is drive C: and the current folder too, so a bare "IN.TXT" in a test is the
    // host file c/IN.TXT.
    MapDrives("C=c", "c");
  }

  // Every line of a file, read the way the generator reads a template.
  std::vector<std::string> ReadLines(const std::string& bytes, std::size_t maxLength) {
    WriteHostFile("c/IN.TXT", bytes);
    TextFile text;
    OpenTextForReading(text, "IN.TXT");
    // EXPECT and not ASSERT here: a gtest ASSERT returns without a value, which a function that
    // returns the lines cannot do.
    EXPECT_EQ(FetchIoResult(), 0);
    std::vector<std::string> lines;
    // The end is tested before a read, so an empty file gives no lines and a closing line end adds
    // no empty one. The cap of 10000 stops the loop if the end is never reported; an input with
    // more lines than that would come back short.
    while (!AtEndText(text) && lines.size() < 10000) {
      lines.push_back(ReadTextLine(text, maxLength));
      EXPECT_EQ(FetchIoResult(), 0);
    }
    CloseText(text);
    EXPECT_EQ(FetchIoResult(), 0);
    return lines;
  }
};

TEST_F(TextFilesTest, EveryLineEndAndCtrlZAreRecognised) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},  // LF CR is two line ends
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\r\n\032B\r\n", {"A"}},  // \032 is Ctrl+Z
      {"A\032B", {"A"}},
      {"\032", {}},
      {"", {}},
      {"no end", {"no end"}},
      {"\t tab\x80\xff\x01 \r\n", {"\t tab\x80\xff\x01 "}},  // bytes pass as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLines(c.bytes, 255), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

// The limit cuts a line but does not split it: of "ABCDEF" with limit 3 the "DEF" is dropped, and
// the next read starts at "GH".
TEST_F(TextFilesTest, LongLinesAreCutAndTheRestSkipped) {
  EXPECT_EQ(ReadLines("ABCDEF\r\nGH\r\nIJKL", 3), (std::vector<std::string>{"ABC", "GH", "IJK"}));
  // Skipping the rest of a cut line must still notice Ctrl+Z. Running past it to look for a line
  // end would swallow the end mark.
  EXPECT_EQ(ReadLines("ABCDEF\032XYZ", 3), std::vector<std::string>{"ABC"});
}

TEST_F(TextFilesTest, LinesMayCrossBufferBoundaries) {
  // The CR of the first line is the buffer's last byte, its LF the next
  // buffer's first; the second line is longer than a buffer.
  const std::string first(4095, 'a');
  const std::string second(5000, 'b');
  // The limit of 10000 is above both lengths, so a short result here means bytes lost at a
  // boundary and not a cut.
  EXPECT_EQ(ReadLines(first + "\r\n" + second + "\r\nz", 10000),
            (std::vector<std::string>{first, second, "z"}));
}

TEST_F(TextFilesTest, AfterCtrlZTheFileStaysAtItsEnd) {
  WriteHostFile("c/IN.TXT", "A\032B\r\n");
  TextFile text;
  OpenTextForReading(text, "IN.TXT");
  EXPECT_EQ(ReadTextLine(text, 255), "A");
  EXPECT_TRUE(AtEndText(text));
  // A read at the end is no failure: it gives an empty line, and the code fetched after the close
  // is still 0. The "B" behind the mark must not turn up.
  EXPECT_EQ(ReadTextLine(text, 255), "");
  EXPECT_TRUE(AtEndText(text));
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
}

// ReadTextLinesToEnd reads first and tests the end afterwards, unlike ReadLines above. An empty
// file therefore gives one empty line here and none there, while "GH\r\n" before Ctrl+Z still adds
// no third line.
TEST_F(TextFilesTest, ReadingToTheEndTakesAtLeastOneLineAndStopsAtAFailure) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {""}},
      {"\032B", {""}},
      {"ABCDEF\r\nGH\r\n\032IJ", {"ABC", "GH"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
  };
  for (const auto& [bytes, expected] : cases) {
    WriteHostFile("c/IN.TXT", bytes);
    TextFile text;
    OpenTextForReading(text, "IN.TXT");
    Lines lines;
    EXPECT_EQ(ReadTextLinesToEnd(text, 3, lines), 0);
    EXPECT_EQ(lines, expected) << ::testing::PrintToString(bytes);
    CloseText(text);
    EXPECT_EQ(FetchIoResult(), 0);
  }

  // A file open for writing fails the first line, and the failure is the
  // answer, not left pending.
  TextFile text;
  CreateTextForWriting(text, "OUT.TXT");
  Lines lines;
  EXPECT_EQ(ReadTextLinesToEnd(text, 10, lines), 104);
  // The line that failed is stored as an empty one, so a caller must look at the returned code to
  // tell this from an empty file.
  EXPECT_EQ(lines, Lines{""});
  EXPECT_EQ(FetchIoResult(), 0);
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
}

TEST_F(TextFilesTest, LinesAreWrittenWithCrLfAndBytesUnchanged) {
  WriteHostFile("c/Config.Sys", "old");
  TextFile text;
  CreateTextForWriting(text, "CONFIG.SYS");
  ASSERT_EQ(FetchIoResult(), 0);
  WriteTextLine(text, "FILES=30");
  WriteTextLine(text, "");
  WriteTextLine(text, "REM \x80\xff");
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadHostFile("c/Config.Sys"), "old");  // still the old file until the close
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadHostFile("c/Config.Sys"), "FILES=30\r\n\r\nREM \x80\xff\r\n");
  // "CONFIG.SYS" found the existing file in spite of its case and kept the host's spelling. A
  // second entry here would be a leftover working file or a duplicate in capitals.
  EXPECT_EQ(Listing("c"), std::set<std::string>{"Config.Sys"});
}

TEST_F(TextFilesTest, OutputLargerThanTheBufferIsComplete) {
  std::string expected;
  TextFile text;
  CreateTextForWriting(text, "BIG.TXT");
  // Lengths vary with i so that line ends fall at shifting places in the buffer. The whole output
  // is 34390 bytes.
  for (int i = 0; i < 1000; ++i) {
    const std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.');
    WriteTextLine(text, line);
    expected += line + "\r\n";
  }
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadHostFile("c/BIG.TXT"), expected);
}

// The line rules written as plainly as possible, to hold the reader to.
std::vector<std::string> ReferenceLines(const std::string& bytes, std::size_t maxLength) {
  std::vector<std::string> lines;
  // Without a Ctrl+Z find gives npos, the largest value, so min picks the size. The mark and what
  // follows it are never looked at.
  const std::size_t end = std::min(bytes.size(), bytes.find('\032'));
  std::size_t i = 0;
  while (i < end) {
    std::string line;
    for (; i < end && bytes[i] != '\r' && bytes[i] != '\n'; ++i) {
      // Bytes over the limit are passed over and not stored, so i still reaches the line end.
      if (line.size() < maxLength) line += bytes[i];
    }
    // CR LF counts as one end, any other CR or LF as one of its own. In "A\r\r\nB" the first CR
    // ends "A", and the second pairs with the LF to end an empty line. For a last line without an
    // end the step below merely moves i past end.
    if (i < end && bytes[i] == '\r' && i + 1 < end && bytes[i + 1] == '\n') ++i;
    ++i;
    lines.push_back(line);
  }
  return lines;
}

// The reader takes its input in large steps and eight bytes at a time; every
// line end, Ctrl+Z and cut must come out the same wherever it falls against
// those steps, and bytes below 27 that end nothing must stay.
TEST_F(TextFilesTest, LineEndsAnywhereAgainstTheReadSteps) {
  // Two of the 25 characters end a line, which keeps most lines short. \x19 and \x1b are the
  // neighbours of Ctrl+Z (\x1a) and must pass as data; the mark itself is left out, as it would
  // end the input early.
  const std::string alphabet = "xxxxxxxxxxxxxxxx\r\n\t\x01\x19\x1b\x80\xff ";
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(11);
  auto randomBytes = [&](std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += alphabet[random() % alphabet.size()];
    return bytes;
  };
  std::vector<std::string> inputs;
  // The line is 32762 to 32773 bytes long. At shift 5 the CR is byte 32768, the last of the first
  // step, and its LF opens the next.
  for (std::size_t shift = 0; shift < 12; ++shift) {
    // One long line whose end lands just before, on or after the first step.
    inputs.push_back(std::string(32768 - 6 + shift, 'x') + "\r\nB\rC\n" + randomBytes(30));
    // A CR with no fixed partner: it pairs only if the random bytes happen to start with LF.
    // "tail" lies behind Ctrl+Z and must not appear.
    inputs.push_back(std::string(32768 - 6 + shift, 'x') + "\r" + randomBytes(30) + "\032tail");
  }
  for (int i = 0; i < 4; ++i) inputs.push_back(randomBytes(70000));
  for (const std::string& bytes : inputs) {
    // 128 cuts the long lines, 40000 is above the longest of them and cuts nothing.
    for (const std::size_t maxLength : {std::size_t{128}, std::size_t{40000}}) {
      EXPECT_EQ(ReadLines(bytes, maxLength), ReferenceLines(bytes, maxLength));
    }
  }
}

// At 918390 bytes this is far larger than the output test above, enough for a buffer that grows to
// do so repeatedly.
TEST_F(TextFilesTest, OutputInGrowingPiecesIsComplete) {
  std::string expected;
  TextFile text;
  CreateTextForWriting(text, "BIG.TXT");
  for (int i = 0; i < 20000; ++i) {
    const std::string line = "line " + std::to_string(i) + std::string(i % 70, '.');
    WriteTextLine(text, line);
    expected += line + "\r\n";
  }
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadHostFile("c/BIG.TXT"), expected);
}

TEST_F(TextFilesTest, WrongDirectionAndClosedFilesAreRefused) {
  WriteHostFile("c/IN.TXT", "A\r\n");
  TextFile text;
  OpenTextForReading(text, "IN.TXT");
  WriteTextLine(text, "X");
  EXPECT_EQ(FetchIoResult(), 105);
  CloseText(text);
  // A refused write leaves the file open and usable, so the close succeeds.
  EXPECT_EQ(FetchIoResult(), 0);

  CreateTextForWriting(text, "OUT.TXT");
  ReadTextLine(text, 10);
  EXPECT_EQ(FetchIoResult(), 104);
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);

  ReadTextLine(text, 10);
  EXPECT_EQ(FetchIoResult(), 103);
  // A closed file counts as at its end, so a loop that runs until the end stops instead of
  // spinning; the failure is still reported as 103.
  EXPECT_TRUE(AtEndText(text));
  EXPECT_EQ(FetchIoResult(), 103);
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 103);

  OpenTextForReading(text, "NONE.TXT");
  EXPECT_EQ(FetchIoResult(), 2);
  EXPECT_TRUE(AtEndText(text));
  // A failed open leaves the file closed: later calls give 103 and not the 2 of the open.
  EXPECT_EQ(FetchIoResult(), 103);
}

TEST_F(TextFilesTest, AReadOnlyFileCanBeReadAsText) {
  WriteHostFile("c/IN.TXT", "A\r\n");
  // Opening must ask the host for reading only; a request to write as well would be denied, unless
  // the tests run as root.
  chmod(Host("c/IN.TXT").c_str(), 0444);
  TextFile text;
  OpenTextForReading(text, "IN.TXT");
  EXPECT_EQ(FetchIoResult(), 0);
  EXPECT_EQ(ReadTextLine(text, 10), "A");
  EXPECT_TRUE(AtEndText(text));
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
}

TEST_F(TextFilesTest, AFailedWriteLeavesTheOldFile) {
  WriteHostFile("c/AUTOEXEC.BAT", "old");
  // The size limit holds for a whole process and a lowered hard limit cannot normally be raised
  // again, so it is set in a child. The exit status names the step that went wrong.
  const int status = testing_support::RunInChild([] {
    const rlimit limit = {5000, 5000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
    TextFile text;
    CreateTextForWriting(text, "AUTOEXEC.BAT");
    if (FetchIoResult() != 0) return 1;
    std::uint16_t first = 0;
    // 500 lines of 28 bytes make 14000, well over the limit of 5000. The failure has to show
    // within this loop: a writer that held everything back until the close would leave first at 0
    // and end with status 2.
    for (int i = 0; i < 500; ++i) {
      WriteTextLine(text, "ECHO a line of some length");
      const std::uint16_t code = FetchIoResult();
      if (first == 0) first = code;
    }
    CloseText(text);
    if (first != 101) return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile("c/AUTOEXEC.BAT"), "old");
  EXPECT_EQ(Listing("c"), std::set<std::string>{"AUTOEXEC.BAT"});
}

TEST_F(TextFilesTest, TheTemplateTimeCanBeCopiedToTheOutput) {
  WriteHostFile("c/CONFIG.OPT", " FILES=30\r\n");
  // DOS times count in steps of two seconds, so an even second is needed for the stamp to come
  // back unchanged.
  const std::uint32_t stamp = PackDosDateTime(1999, 12, 31, 10, 20, 30);
  TextFile text;
  OpenTextForReading(text, "CONFIG.OPT");
  ASSERT_TRUE(SetFileTime(text, stamp));
  CloseText(text);
  OpenTextForReading(text, "CONFIG.OPT");
  std::uint32_t packed = 0;
  ASSERT_TRUE(GetFileTime(text, packed));
  EXPECT_EQ(packed, stamp);
  CloseText(text);

  CreateTextForWriting(text, "CONFIG.SYS");
  // The time is set before the line is written and must outlast both the write and the close,
  // which would otherwise leave the present time on the file.
  ASSERT_TRUE(SetFileTime(text, stamp));
  WriteTextLine(text, "FILES=30");
  CloseText(text);
  OpenTextForReading(text, "CONFIG.SYS");
  ASSERT_TRUE(GetFileTime(text, packed));
  EXPECT_EQ(packed, stamp);
  CloseText(text);
  EXPECT_EQ(FetchIoResult(), 0);
}

}  // namespace
}  // namespace quentaro::platform
