// QUENTARO: keeps alternative DOS boot configurations. The entry: a shell
// command when the arguments name one, else the DOS program.
#include <string>

#include "core/driver.h"
#include "errors/report_lines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host/process/backend.h"
#include "platform/record_files.h"
#include "shell/commands.h"

int main(int argc, char** argv) {
  using namespace quentaro;
  // Before the drives' set-up ignores SIGXFSZ, and before the terminal
  // backend catches what it catches: the restart command starts with these.
  platform::RecordStartUpSignals();
  platform::RecordProgramName(argc > 0 ? argv[0] : "");
  // A mistyped option is refused before anything is read or written: taken
  // as a DOS argument it would mean nothing, and the run would regenerate
  // the start-up files.
  const std::string refusal = CommandLineRefusal(argc, argv);
  if (!refusal.empty()) {
    WriteReportLines(refusal);
    return RefusedArgumentsStatus;
  }
  const ShellCommand* const command = ShellCommandOf(argc, argv);
  // --help and --version read nothing.
  if (command != nullptr && command->arguments == CommandArguments::Alone) {
    return RunShellCommand(*command, argc - 1, argv + 1);
  }

  // A shell command sees the arguments after its name as the command tail,
  // and runs without the terminal backend: it never takes the terminal over.
  if (command != nullptr) {
    platform::SetProgramArguments(argc - 1, argv + 1);
  } else {
    platform::SetProgramArguments(argc, argv);
  }
  std::string driveError;
  if (!platform::InitDrives(driveError)) {
    WriteReportLine(driveError);
    return command != nullptr ? ShellTroubleStatus : 1;
  }
  if (command != nullptr) return RunShellCommand(*command, argc - 1, argv + 1);
  platform::InstallHostBackend();
  RunDriver();
}
