// QUENTARO: keeps alternative DOS boot configurations.
#include <iostream>
#include <string>

#include "core/driver.h"
#include "shell/commands.h"
#include "errors/report_lines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/host/process/backend.h"
#include "platform/record_files.h"

int main(int argc, char** argv) {
  using namespace quentaro;
  // Before the drives' set-up ignores SIGXFSZ, and before the terminal
  // backend catches what it catches: the restart command starts with these.
  platform::RecordStartUpSignals();
  platform::RecordProgramName(argc > 0 ? argv[0] : "");
  const std::string information = InformationRequestText(argc, argv);
  if (!information.empty()) {
    std::cout << information;
    return 0;
  }
  // A mistyped option is refused before anything is read or written: taken
  // as a DOS argument it would mean nothing, and the run would regenerate
  // the start-up files.
  const std::string refusal = CommandLineRefusal(argc, argv);
  if (!refusal.empty()) {
    WriteReportLines(refusal);
    return RefusedArgumentsStatus;
  }

  // A shell command sees the arguments after its name as the command tail,
  // and runs without the terminal backend: it never takes the terminal over.
  const bool shellCommand = argc >= 2 && IsShellCommand(argv[1]);
  if (shellCommand) {
    platform::SetProgramArguments(argc - 1, argv + 1);
  } else {
    platform::SetProgramArguments(argc, argv);
  }
  std::string driveError;
  if (!platform::InitDrives(driveError)) {
    WriteReportLine(driveError);
    return shellCommand ? ShellTroubleStatus : 1;
  }
  if (shellCommand) return RunShellCommand(argc - 1, argv + 1);
  platform::InstallHostBackend();
  RunDriver();
}
