#include "core/reboot.h"

#include <string>

#include "errors/report_lines.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "screen/keyboard.h"
#include "screen/writer.h"
#include "services/probes.h"
#include "services/switches.h"
#include "windows/message_box.h"

namespace quentaro {

namespace {

// Tells the BIOS to skip its memory test.
constexpr std::uint16_t WarmBootFlag = 0x1234;

void RefuseUnder(const char* multitasker) {
  KeyPrompt(std::string("Can not reboot when|Running under ") + BlinkToggle + BrightToggle +
                multitasker + BrightToggle + BlinkToggle,
            " ");
}

// The system's say (DOS DFh/09h): a non-zero answer drops the restart.
bool RestartVetoed() {
  platform::Registers registers;
  registers.ax = 0xDF09;
  platform::Machine.Interrupt(0x21, registers);
  return (registers.ax & 0xFF) != 0;
}

void AskOkayToReset() {
  if (!platform::BoxesOnScreen()) {
    // Nobody can answer: the safe answer is No.
    WriteReportLines("Okay to RESET?\nYes No: N\n");
    LastKeyChar = 'N';
    return;
  }
  KeyPrompt(std::string("Okay to ") + BlinkToggle + BrightToggle + "RESET?" + BrightToggle +
                BlinkToggle + "|" + BrightToggle + "Y" + BrightToggle + "es " + BrightToggle + "N" +
                BrightToggle + "o",
            "YN");
}

}  // namespace

void RebootMachine() {
  if (DesqviewPresent) {
    RefuseUnder("DESQview");
    return;
  }
  if (WindowsEnhanced) {
    RefuseUnder("Windows");
    return;
  }
  if (RestartVetoed()) {
    // On the host the system says no when no restart command is set; the
    // line waits for the terminal to be given back, or it would be lost.
    WriteReportLineAtEnd(
        "no restart command is set: QUENTARO_RESTART names the command that restarts the DOS "
        "machine");
    return;
  }
  LastKeyChar = 'Y';
  FlushKeys();  // keys typed before the question cannot answer it
  if (SwitchState("/R", false)) {
    platform::Machine.Delay(2000);
  } else {
    AskOkayToReset();
  }
  if (LastKeyChar == 'Y') platform::Machine.WarmRestart(WarmBootFlag);
}

}  // namespace quentaro
