/*
 * Asks the machine which multitasker it runs under and lets that answer steer idling and tones.
 * InitSystemServices sets both flags and CommandTail and has to run first; until then the flags
 * are false, so ReleaseTimeSlice does nothing and PlayTone drives the speaker itself.
 */
#include "services/probes.h"

#include "platform/bios_keyboard.h"
#include "platform/environment.h"
#include "platform/machine.h"
#include "services/switches.h"

namespace quentaro {

bool DesqviewPresent = false;
bool WindowsEnhanced = false;

namespace {

std::uint8_t LowByte(std::uint16_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}

// DOS takes this call as setting the date and refuses the impossible one with AL = FFh; DESQview
// recognises it and answers otherwise.
bool ProbeDesqview() {
  platform::Registers r;
  r.ax = 0x2B01;
  r.cx = 0x4445;  // "DE"
  r.dx = 0x5351;  // "SQ"
  platform::Machine.Interrupt(0x21, r);
  return LowByte(r.ax) != 0xFF;
}

bool ProbeWindowsEnhanced() {
  platform::Registers r;
  r.ax = 0x1600;
  platform::Machine.Interrupt(0x2F, r);
  const std::uint8_t al = LowByte(r.ax);
  // 0 and 80h mean no enhanced mode, 1 and FFh the older Windows/386; other values are the major
  // version.
  return al != 0x00 && al != 0x80 && al != 0x01 && al != 0xFF;
}

// Swallows Ctrl+Break: DOS never hears of it.
void IgnoreBreak() {}

}  // namespace

void InitSystemServices() {
  DesqviewPresent = ProbeDesqview();
  WindowsEnhanced = ProbeWindowsEnhanced();
  CommandTail = platform::ProgramCommandTail();
}

void ReleaseTimeSlice() {
  platform::Registers r;
  if (DesqviewPresent) {
    r.ax = 0x1000;
    platform::Machine.Interrupt(0x15, r);
  } else if (WindowsEnhanced) {
    r.ax = 0x1680;
    platform::Machine.Interrupt(0x2F, r);
  }
}

bool KeyAvailable() {
  if (platform::Keyboard.KeyWaiting()) return true;
  ReleaseTimeSlice();
  return false;
}

void PlayTone(std::uint16_t frequency, std::uint16_t ticks) {
  if (DesqviewPresent) {
    platform::Registers r;
    r.ax = 0x1019;
    r.bx = frequency;
    r.cx = ticks;
    platform::Machine.Interrupt(0x15, r);
    return;
  }
  platform::Machine.SpeakerOn(frequency);
  // 18 ticks make 990 ms; up to 1191 ticks fit the 16-bit argument.
  platform::Machine.Delay(static_cast<std::uint16_t>(ticks * 55u));
  platform::Machine.SpeakerOff();
}

void TakeOverCtrlBreak() {
  platform::Machine.InstallBreakHandler(IgnoreBreak);
}

}  // namespace quentaro
