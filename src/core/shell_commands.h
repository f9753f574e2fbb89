// Long options for use from a shell, each recognised only as the first
// argument: --check, --preview, --diff and --list. They read the data file
// and the templates as a run finds them, print to standard output, never
// write a file and never take over the terminal.
#pragma once

#include <string_view>

namespace quentaro {

// Exit status of a shell command that could not read what it needs (also
// when the current directory lies on no drive).
constexpr int ShellTroubleStatus = 2;

// True when the first argument names one of the shell commands.
bool IsShellCommand(std::string_view firstArgument);

// Runs the shell command named by arguments[0], with the arguments after it;
// the drives are set up already. Returns the exit status.
int RunShellCommand(int count, const char* const* arguments);

}  // namespace quentaro
