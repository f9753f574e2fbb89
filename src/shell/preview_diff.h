// --preview and --diff: the start-up files a run with the given option
// arguments would write, printed whole or as a unified diff against the
// files there now. Neither writes anything.
#pragma once

namespace quentaro {

// The option arguments are the command tail; arguments are the command's
// name and what follows it. Each returns the exit status: for --diff 1
// when something would change.
int RunPreview(int count, const char* const* arguments);
int RunDiff(int count, const char* const* arguments);

}  // namespace quentaro
