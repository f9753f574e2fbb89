// Long options for use from a shell, each recognised only as the first
// argument: --check, --preview, --diff, --list, --where and --import. They
// read the data file and the templates as a run finds them, print to
// standard output and never take over the terminal; only --import writes
// files (the templates and the data file, see import_command.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quentaro {

// One shell command: its name, whether it takes arguments after it, and
// what runs it (with the arguments from its name on; returns the exit
// status). ShellCommands is the one list of them that the dispatch and the
// refusal of misplaced options follow.
struct ShellCommand {
  std::string_view name;  // "--check"
  bool takesArguments;
  int (*run)(int count, const char* const* arguments);
};
extern const std::array<ShellCommand, 6> ShellCommands;

// Exit status of a shell command that could not read what it needs (also
// when the current directory lies on no drive).
constexpr int ShellTroubleStatus = 2;

// Exit status of a command line that is refused (see CommandLineRefusal).
constexpr int RefusedArgumentsStatus = 2;

// True when the first argument names one of the shell commands.
bool IsShellCommand(std::string_view firstArgument);

// An argument that starts with "-" means nothing to the DOS arguments, so
// one that is not known where it stands is a mistake, never ignored:
// --help, -h and --version only alone; --check, --preview, --diff, --list,
// --where and --import only first; --json only right after --list, as the
// last. Returns the lines to report (the reason, then the usage line), or ""
// when the command line is fine. The arguments of the program: argv[0] is
// its name.
std::string CommandLineRefusal(int argc, const char* const* argv);

// Runs the shell command named by arguments[0], with the arguments after it;
// the drives are set up already. Returns the exit status.
int RunShellCommand(int count, const char* const* arguments);

}  // namespace quentaro
