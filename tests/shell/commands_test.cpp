// Which arguments that start with "-" the command line knows, and where.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quentaro {
namespace {

std::string RefusalOf(std::vector<const char*> arguments) {
  // The program name goes in front as argv[0], and the count is taken after the insertion, so it
  // includes the name. The vector is a copy, which leaves the case's own arguments as they were
  // for the label.
  arguments.insert(arguments.begin(), "quentaro");
  return CommandLineRefusal(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineRefusalTest, DashWordsAreKnownOnlyInTheirPlace) {
  struct Case {
    std::vector<const char*> arguments;
    const char* reason;  // the first line of the refusal; "" when accepted
  };
  // The last rows fix the order of the complaints: a "-" word that is unknown or out of place is
  // reported before a command's surplus arguments. So "--check B+ --bogus" is refused for --bogus
  // and not for B+, and "--list foo --json" for --json and not for foo. A minus at the end, as in
  // B-, does not make a "-" word.
  const Case cases[] = {
      // Accepted: DOS arguments anywhere, each long option in its place.
      {{}, ""},
      {{"B-", "/R+", "a-", "/NOF-", "/?", "Z"}, ""},
      {{"--help"}, ""},
      {{"-h"}, ""},
      {{"--version"}, ""},
      {{"--check"}, ""},
      {{"--preview", "B-", "/L3"}, ""},
      {{"--diff", "A+"}, ""},
      {{"--list"}, ""},
      {{"--list", "--json"}, ""},
      {{"--where"}, ""},
      {{"--import"}, ""},
      // Mistyped or unknown.
      {{"--verison"}, "unknown argument --verison"},
      {{"-v"}, "unknown argument -v"},
      {{"--lsit"}, "unknown argument --lsit"},
      {{"-"}, "unknown argument -"},
      {{"--"}, "unknown argument --"},
      {{"B+", "-C"}, "unknown argument -C"},
      {{"--preview", "--json"}, "--json is known only right after --list"},
      // Known, but out of their place.
      {{"--json", "--list"}, "--json is known only right after --list"},
      {{"--json"}, "--json is known only right after --list"},
      {{"--list", "--json", "--json"}, "--json is known only right after --list"},
      {{"--list", "B+", "--json"}, "--json is known only right after --list"},
      {{"B+", "--check"}, "--check is known only as the first argument"},
      {{"A-", "--preview"}, "--preview is known only as the first argument"},
      {{"--diff", "--list"}, "--list is known only as the first argument"},
      {{"A+", "--where"}, "--where is known only as the first argument"},
      {{"B+", "--import"}, "--import is known only as the first argument"},
      {{"--import", "--json"}, "--json is known only right after --list"},
      {{"--help", "A+"}, "--help takes no other arguments"},
      {{"A+", "-h"}, "-h takes no other arguments"},
      {{"--version", "--version"}, "--version takes no other arguments"},
      {{"--commands", "--check"}, "--commands takes no other arguments"},
      // A DOS help request among option arguments means nothing to a run.
      {{"/?"}, ""},
      {{"/?", "B+"}, ""},
      {{"B+", "/?"}, ""},
      // What follows a command's name, once every "-" word is in its place.
      {{"--check", "B+"}, "--check takes no arguments"},
      {{"--where", "x"}, "--where takes no arguments"},
      {{"--import", "A+", "B-"}, "--import takes no arguments"},
      {{"--list", "foo"}, "--list takes only --json, not foo"},
      {{"--check", "B+", "--bogus"}, "unknown argument --bogus"},
      {{"--list", "foo", "--json"}, "--json is known only right after --list"},
  };
  // Each refusal ends with this text. --commands and -h are recognised in the cases above but not
  // listed here.
  const std::string usage =
      "usage: quentaro [ARGUMENT...] | --check | --preview ARGUMENT... | --diff ARGUMENT... | "
      "--list [--json] | --where | --import | --help | --version\n";
  for (const Case& c : cases) {
    std::string label;
    for (const char* argument : c.arguments) label += std::string(argument) + " ";
    const std::string refusal = RefusalOf(c.arguments);
    if (*c.reason == '\0') {
      EXPECT_EQ(refusal, "") << label;
    } else {
      EXPECT_EQ(refusal, std::string(c.reason) + "\n" + usage) << label;
    }
  }
}

// What a command line asks for: --help, -h, /? and --version only alone,
// the other commands as the first argument.
TEST(ShellCommandOfTest, AloneOnlyWhenAloneTheOthersFirst) {
  // Gives the name of the command found, or "" for a null result, so one string comparison covers
  // both outcomes.
  const auto of = [](std::vector<const char*> arguments) -> std::string {
    arguments.insert(arguments.begin(), "quentaro");
    const ShellCommand* command =
        ShellCommandOf(static_cast<int>(arguments.size()), arguments.data());
    return command == nullptr ? "" : std::string(command->name);
  };
  EXPECT_EQ(of({"--help"}), "--help");
  EXPECT_EQ(of({"-h"}), "-h");
  EXPECT_EQ(of({"/?"}), "/?");
  EXPECT_EQ(of({"--version"}), "--version");
  EXPECT_EQ(of({"--help", "A+"}), "");
  // No command is found here, and CommandLineRefusal accepts /? beside an option argument, so the
  // line goes on as an ordinary run. "--help A+" is no command either, but it is refused there.
  EXPECT_EQ(of({"/?", "A+"}), "");
  EXPECT_EQ(of({"A+", "--help"}), "");
  EXPECT_EQ(of({"A+"}), "");
  EXPECT_EQ(of({}), "");
  EXPECT_EQ(of({"--preview", "A+", "/L3"}), "--preview");
  EXPECT_EQ(of({"--list", "--json"}), "--list");
  EXPECT_EQ(of({"--check"}), "--check");
}

std::string OutputOf(std::string_view name) {
  // The name has to end in a zero byte, as the literals passed by the tests do, because data()
  // hands on only a pointer and no length.
  const char* arguments[] = {name.data()};
  for (const ShellCommand& command : ShellCommands) {
    if (command.name != name) continue;
    // Only the run itself stands between the start and the end of the capture. The status is
    // checked afterwards, so a failure message does not end up in the captured text.
    testing::internal::CaptureStdout();
    const int status = RunShellCommand(command, 1, arguments);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << name;
    return output;
  }
  // Reached when the table has no such name; the failure is recorded without stopping the caller,
  // which gets an empty text.
  ADD_FAILURE() << name << " is no command";
  return "";
}

TEST(ShellCommandOfTest, HelpAndVersionPrintTheirText) {
  const std::string help = OutputOf("--help");
  EXPECT_EQ(help.rfind("Usage: quentaro ", 0), 0u) << help;
  EXPECT_EQ(OutputOf("-h"), help);
  EXPECT_EQ(OutputOf("/?"), help);
  // QUENTARO_VERSION has to be a string literal, as it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(OutputOf("--version"), "quentaro " QUENTARO_VERSION "\n");
  EXPECT_EQ(OutputOf("--commands"), CompletionWords());
}

// The usage line, --help and the completion's words name each command of
// the table, with what it takes, where it is shown.
TEST(ShellCommandsTest, UsageHelpAndCompletionFollowTheTable) {
  EXPECT_EQ(CompletionWords(),
            "--check\n--preview\n--diff\n--list\n--where\n--import\n--help\n-h\n--version\n");
  const std::string help = HelpText();
  for (const ShellCommand& command : ShellCommands) {
    const std::string name(command.name);
    const bool everywhere = command.shown == CommandShown::Everywhere;
    // Two truth values are compared, so a hidden command that appears in the usage line fails as
    // well as a shown one that is missing. The " | " in front keeps a name from matching inside
    // another word.
    EXPECT_EQ(UsageLine().find(" | " + name) != std::string::npos, everywhere) << name;
    EXPECT_EQ(help.find("\n  " + name + " ") != std::string::npos,
              everywhere && !command.help.empty())
        << name;
    // Each line of its description in the column of descriptions.
    std::istringstream lines{std::string(command.help)};
    // The description of a hidden command is not looked for: the test of everywhere ends the loop
    // before its first line.
    for (std::string line; everywhere && std::getline(lines, line);) {
      const std::size_t at = help.find(line + "\n");
      ASSERT_NE(at, std::string::npos) << line;
      // Counts the characters between the last line end and the description. For "  --preview
      // ARG...    print" that is 2 + 9 + 1 + 6 + 4 = 22.
      EXPECT_EQ(at - help.rfind('\n', at) - 1, 22u) << line;
    }
  }
  EXPECT_NE(help.find("\n  --preview ARG...    print the start-up files"), std::string::npos);
  EXPECT_NE(help.find("\n  --list [--json]     the options"), std::string::npos);
}

}  // namespace
}  // namespace quentaro
