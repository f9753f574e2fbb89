// The program's top level: module start-up, the mode choice, the
// command-line mode, and the save and regeneration at the end of a run.
#pragma once

#include <string>
#include <string_view>

#include "core/editor.h"

namespace quentaro {

extern bool AutoSwitch;       // "/A" was given
extern bool RebootRequested;  // restart the machine at the end
extern bool RunAborted;       // nothing is saved or generated

// The help file's name without its extension (".DAT" is added).
constexpr std::string_view HelpFileBaseName = "QUENTARO";

// Applies every argument, in order, to the option store.
void RunCommandLine();

// Loads the option store (LastIoCode and DataFileLoadFailed tell how it
// went) holding the data file's lock, kept to the end of the program; a
// wait for another run is said on standard error.
void LoadOptionStoreUnderLock();

// The editor until it is left without saving (RunAborted) or with a save
// that may go ahead (SaveAnswer::Write, the data file lock then held for the
// save and the generation), or one that nobody could be asked about. A save
// question answered with anything but Y goes back to the editor with every
// edit kept; only the editor's own Esc drops them.
SaveAnswer RunEditorToItsEnd();

// Starts every module once, in an order where later ones rely on earlier
// ones; the first step of RunDriver.
void StartModules();

// The driver sequence; ends the program (never returns).
[[noreturn]] void RunDriver();

}  // namespace quentaro
