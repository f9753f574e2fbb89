#include "core/editor.h"

#include <iostream>

#include "platform/program.h"

namespace quentaro {

void RunEditor() {
  // Nothing has been written yet, so ending here leaves every file as it was.
  std::cerr << "quentaro: the interactive editor is not built yet; "
               "give option arguments instead (see quentaro --help)\n";
  platform::Halt(1);
}

}  // namespace quentaro
