// The BIOS keyboard: a blocking key read that gives (scan code, character),
// a key-available test, and the shift-state flags.
#pragma once

#include <cstdint>

namespace quentaro::platform {

// Shift-state flag of the BIOS data area (0040:0017) that the program uses.
constexpr std::uint8_t ShiftCapsLock = 0x40;

struct KeyboardServices {
  // Waits for a key; high byte scan code, low byte character (BIOS int 16h).
  std::uint16_t (*ReadKeyWord)();
  // True when a key is waiting; does not take it.
  bool (*KeyWaiting)();
  std::uint8_t (*GetShiftFlags)();
  void (*SetShiftFlags)(std::uint8_t flags);
};

// Filled by the host backend at start-up and by the test double in tests.
// Until then: no key is ever waiting, a read answers Esc, and Caps Lock
// comes from QUENTARO_CAPSLOCK.
extern KeyboardServices Keyboard;

// The host's Caps Lock state, as the terminal backend and the tests find it:
// QUENTARO_CAPSLOCK=on|off, else the Linux console's LED state, else off.
std::uint8_t HostShiftFlags();
void SetHostShiftFlags(std::uint8_t flags);

}  // namespace quentaro::platform
