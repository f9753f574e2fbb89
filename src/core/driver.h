// The program's top level: module start-up, the mode choice, the
// command-line mode, and the save and regeneration at the end of a run.
#pragma once

#include <string>
#include <string_view>

namespace quentaro {

extern bool AutoSwitch;       // "/A" was given
extern bool RebootRequested;  // restart the machine at the end
extern bool RunAborted;       // nothing is saved or generated

// The help file's name without its extension (".DAT" is added).
constexpr std::string_view HelpFileBaseName = "QUENTARO";

// The words of the command tail, separated by runs of codes 0 to 32.
int ArgumentCount();
std::string Argument(int index);  // 1-based

// Applies every argument, in order, to the option store.
void RunCommandLine();

// Says on standard error that the run waits for another one on dosName.
void SayWaitingForAnotherRun(std::string_view dosName);

// Takes the lock of the data file that the load is about to find.
void LockDataFileBeforeTheLoad();

// Starts every module once, in an order where later ones rely on earlier
// ones; the first step of RunDriver.
void StartModules();

// The driver sequence; ends the program (never returns).
[[noreturn]] void RunDriver();

// "--help", "-h" or "/?" alone, and "--version" alone: the text to print
// instead of running (empty when the arguments ask for neither).
std::string InformationRequestText(int argc, const char* const* argv);

}  // namespace quentaro
