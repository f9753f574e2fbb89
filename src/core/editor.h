// The interactive option editor.
#pragma once

namespace quentaro {

// Runs the editor over the option store; sets RunAborted and RebootRequested.
void RunEditor();

}  // namespace quentaro
