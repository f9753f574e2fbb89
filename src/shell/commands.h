// The commands beyond the DOS program, for use from a shell: --check,
// --preview, --diff, --list, --where and --import, each recognised only as
// the first argument, and --help and --version, only alone. They read the
// data file and the templates as a run finds them, print to standard output
// and never take over the terminal; only --import writes files (the
// templates and the data file, see import.h).
//
// ShellCommands is the one table of them: the dispatch, the refusal of
// misplaced arguments, the usage line, the help text and the words the
// completion offers all follow it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quentaro {

// What may follow a command's name.
enum class CommandArguments {
  None,     // "--check": nothing
  Options,  // "--preview B- /L3": the option arguments of a run
  Flag,     // "--list --json": at most its flag
  Alone,    // "--help": nothing else on the command line, before it or after
};

// Where a command is named to the user.
enum class CommandShown {
  Everywhere,    // in the usage line, in --help where it has a help text, by the completion
  InCompletion,  // offered by the completion only ("-h")
  Nowhere,       // known, but named nowhere ("/?", "--commands")
};

struct ShellCommand {
  std::string_view name;  // "--list"
  CommandArguments arguments;
  std::string_view flag;  // CommandArguments::Flag: the word it takes ("--json")
  CommandShown shown;
  // Its description in --help, one line or more ("" : not listed there).
  std::string_view help;
  // Runs it with its name and the arguments after it; the drives are set up
  // already, except for a command that stands alone. Returns the exit status.
  int (*run)(int count, const char* const* arguments);
};
extern const std::span<const ShellCommand> ShellCommands;

// Exit status of a shell command that could not read what it needs (also
// when the current directory lies on no drive).
constexpr int ShellTroubleStatus = 2;

// Exit status of a command line that is refused (see CommandLineRefusal).
constexpr int RefusedArgumentsStatus = 2;

// The command the program's arguments ask for (argv[0] is its name), or
// nullptr for the DOS program: the first argument names it, and a command
// that stands alone only when it is the only argument.
const ShellCommand* ShellCommandOf(int argc, const char* const* argv);

// An argument that starts with "-" means nothing to the DOS arguments, so
// one that is not known where it stands is a mistake, never ignored; nor is
// an argument after a command that takes none, or another than its flag.
// The words that start with "-" are judged first, left to right, then what
// follows the command's name. Returns the lines to report (the reason, then
// the usage line), or "" when the command line is fine.
std::string CommandLineRefusal(int argc, const char* const* argv);

// "usage: quentaro [ARGUMENT...] | --check | ...", without a line end.
std::string UsageLine();

// What --help prints.
std::string HelpText();

// The names the completion offers as the first argument, one a line, in
// the table's order (what the hidden --commands prints).
std::string CompletionWords();

// Runs command (as ShellCommandOf found it) with its name and the arguments
// after it. A command that stands alone runs as it is; the others with the
// system services, and device errors named on standard error.
int RunShellCommand(const ShellCommand& command, int count, const char* const* arguments);

}  // namespace quentaro
