// The restart at the end of a run, so that new start-up files take effect.
#pragma once

namespace quentaro {

// Refused under a multitasker and silently when the system vetoes it;
// otherwise asked first, unless "/R+" was given (then a two-second wait).
// Returns only when the machine is not restarted.
void RebootMachine();

}  // namespace quentaro
