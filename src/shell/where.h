// --where: the drives, and each file a run would read or write, with its
// DOS path and its host path.
#pragma once

namespace quentaro {

int RunWhere(int count, const char* const* arguments);

}  // namespace quentaro
