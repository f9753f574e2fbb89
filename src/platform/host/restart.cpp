// The restart on the host: the DOS machine the files belong to is an
// emulator or a virtual machine, restarted by a command the user names in
// QUENTARO_RESTART. The command replaces the program, as a restart would.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/host_text.h"
#include "platform/machine.h"
#include "platform/program.h"

namespace quentaro::platform {

void RunRestartCommand(std::uint16_t) {
  std::vector<std::string> words = RestartCommandWords();
  if (words.empty()) return;

  // The command gets the terminal as the user had it, and nothing of this
  // run's files is left half made: what every end of the program does.
  RestoreTerminal();
  FinishFilesAndNotices();
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  execvp(arguments[0], arguments.data());

  const int error = errno;
  std::fprintf(stderr, "quentaro: the restart command %s cannot be started: %s\n",
               EscapeControlBytes(arguments[0]).c_str(), std::strerror(error));
  Halt(1);
}

}  // namespace quentaro::platform
