// The built help compiler (tools/help_compiler): what it writes, and how it
// refuses a source, naming the source and the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/host_files.h"
#include "e2e/run_binary.h"

namespace quentaro::e2e {
namespace {

// Runs the built help compiler as a separate process and checks its exit status, its two output
// streams and the bytes of the file it writes. Each test gets a fresh temporary folder, writes a
// source there, and passes the paths to Compile, which hands back a CompilerRun. Status stays -1
// unless the compiler was started and exited by itself.
struct CompilerRun {
  int status = -1;
  std::string out;
  std::string err;
};

class HelpCompilerTest : public testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTempFolder("quentaro-help-compiler"); }
  void TearDown() override { RemoveFolderTree(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Runs the compiler with these arguments, its outputs caught in files.
  CompilerRun Compile(const std::vector<std::string>& arguments) {
    // Files rather than pipes hold the output, so the child can't block on a full pipe while the
    // parent waits.
    const std::string outPath = Path("stdout"), errPath = Path("stderr");
    const pid_t child = fork();
    if (child == 0) {
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit ends the child without running the test program's exit handlers or flushing its
      // copied buffers. Statuses 121 and 122 mark a failed redirection and a failed exec, apart
      // from the 1 and 2 the tests expect of the compiler.
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
      std::vector<std::string> args = {QUENTARO_HELP_COMPILER};
      args.insert(args.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      // The pointers lead into the strings of args, so args must not change from here until execv.
      // The null added after them ends the list.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(122);
    }
    CompilerRun run;
    int status = 0;
    // Waiting comes before the files are read, so they are complete by then. A failed fork or a
    // death by signal leaves run.status at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    run.out = ReadWholeFile(outPath);
    run.err = ReadWholeFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
  }

  bool Exists(const std::string& name) const {
    struct stat info;
    return stat(Path(name).c_str(), &info) == 0;
  }

  std::string folder_;
};

// A refusal names the source and, where the fault has a line, that line
// (in the form compilers use), writes nothing and leaves an output that
// was there as it was.
TEST_F(HelpCompilerTest, ARefusalNamesTheSourceAndTheLine) {
  struct Case {
    const char* name;
    std::string source;
    std::string where;  // after the source's path: ":LINE: " or ": "
    const char* words;
  };
  const Case cases[] = {
      {"a line too wide", "@topic 1 rows=3\nfits\n" + std::string(41, 'x') + "\n",
       ":3: ", "41 characters wide"},
      {"a page over its rows", "# two rows\n@topic 1 rows=2\na\nb\nc\n",
       ":5: ", "runs over its 2 rows"},
      {"a mark left open", "@topic 1 rows=3\n{open\n", ":2: ", "not closed"},
      {"a bad setting on the first line", "@topic 1 rows=22\na\n", ":1: ", "bad setting"},
      {"no topic at all: no line to name", "# nothing\n", ": ", "no @topic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(Path("help.txt"), c.source);
    WriteWholeFile(Path("HELP.DAT"), "older");
    const CompilerRun run = Compile({Path("help.txt"), Path("HELP.DAT")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string prefix = Path("help.txt") + c.where;
    EXPECT_EQ(run.err.substr(0, prefix.size()), prefix) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    // The first newline must also be the last character, which rules out a second line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(ReadWholeFile(Path("HELP.DAT")), "older");
    EXPECT_FALSE(Exists("HELP.DAT.new"));
  }
}

TEST_F(HelpCompilerTest, ASourceThatShowsAsWrittenBecomesWholeRecords) {
  WriteWholeFile(Path("help.txt"),
                 "@topic 1 rows=3 related=2\n{Title}\ntext\n@topic 2 rows=1\nx\n");
  const CompilerRun run = Compile({Path("help.txt"), Path("HELP.DAT")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string file = ReadWholeFile(Path("HELP.DAT"));
  // One index record, then the three lines.
  ASSERT_EQ(file.size(), 4u * 48);
  // Entries take five bytes, at 5 times the topic number. Topic 1 starts at record 1 with 3 rows
  // and related topic 2; its two lines fill records 1 and 2, so topic 2 starts at record 3. The
  // explicit length keeps the zero bytes in the expected string.
  EXPECT_EQ(file.substr(5, 5), std::string("\x01\x00\x00\x03\x02", 5)) << "topic 1's entry";
  EXPECT_EQ(file.substr(10, 5), std::string("\x03\x00\x00\x01\x00", 5)) << "topic 2's entry";
  // The first byte counts what follows: 7 is the five letters of Title plus the bytes 2 and 1 that
  // stand for the braces.
  EXPECT_EQ(file.substr(48, 8), std::string("\x07\x02Title\x01", 8));
  EXPECT_EQ(file.substr(96, 6), "\x05text\x1A");
  EXPECT_FALSE(Exists("HELP.DAT.new"));

  // The build's help file is the compiler's output for the shipped source.
  const CompilerRun shipped =
      Compile({QUENTARO_SOURCE_DIR "/data/help/quentaro-help.txt", Path("QUENTARO.DAT")});
  EXPECT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(ReadWholeFile(Path("QUENTARO.DAT")), ReadWholeFile(QUENTARO_HELP_FILE));
}

TEST_F(HelpCompilerTest, WhatCannotBeReadOrWrittenAndAWrongCall) {
  WriteWholeFile(Path("help.txt"), "@topic 1 rows=3\na\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Status 1 goes with a file that fails, 2 with a wrong number of arguments.
  const Case cases[] = {
      {{Path("missing.txt"), Path("HELP.DAT")}, 1, Path("missing.txt") + ": cannot be read\n"},
      {{Path("help.txt"), Path("no/such/HELP.DAT")},
       1,
       Path("no/such/HELP.DAT") + ": cannot be written\n"},
      {{Path("help.txt")}, 2, "usage: help_compiler SOURCE OUTPUT\n"},
      {{Path("help.txt"), Path("HELP.DAT"), "more"}, 2, "usage: help_compiler SOURCE OUTPUT\n"},
  };
  for (const Case& c : cases) {
    const CompilerRun run = Compile(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments.size() << " " << c.arguments[0];
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(Exists("HELP.DAT")) << c.arguments[0];
  }
}

}  // namespace
}  // namespace quentaro::e2e
