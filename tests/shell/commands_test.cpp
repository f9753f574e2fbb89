// Which arguments that start with "-" the command line knows, and where.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quentaro {
namespace {

std::string RefusalOf(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "quentaro");
  return CommandLineRefusal(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLineRefusalTest, DashWordsAreKnownOnlyInTheirPlace) {
  struct Case {
    std::vector<const char*> arguments;
    const char* reason;  // the first line of the refusal; "" when accepted
  };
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
  };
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

}  // namespace
}  // namespace quentaro
