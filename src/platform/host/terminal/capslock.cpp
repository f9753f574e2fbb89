// The host's Caps Lock state. QUENTARO_CAPSLOCK=on|off sets it for scripted
// runs; a Linux virtual console keeps it as a keyboard flag (with the LED
// following it) that is read and changed through the console's ioctls;
// anywhere else it cannot be seen and counts as off.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/bios_keyboard.h"

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

namespace quentaro::platform {

namespace {

// The state a scripted run has set, once the program changed it. It holds
// while QUENTARO_CAPSLOCK keeps the value it had then.
bool ScriptedStateChanged = false;
bool ScriptedCapsLock = false;
int ScriptedVariable = -1;

// From QUENTARO_CAPSLOCK: 1 on, 0 off, -1 when it is not set to either.
int CapsLockVariable() {
  const char* value = std::getenv("QUENTARO_CAPSLOCK");
  if (value == nullptr) return -1;
  if (strcasecmp(value, "on") == 0) return 1;
  if (strcasecmp(value, "off") == 0) return 0;
  return -1;
}

#ifdef __linux__
// The controlling terminal when it is a virtual console, else -1.
int OpenConsole() {
  const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  char flags = 0;
  if (ioctl(fd, KDGKBLED, &flags) == 0 || ioctl(fd, KDGETLED, &flags) == 0) return fd;
  close(fd);
  return -1;
}

// -1 when the console does not tell.
int ConsoleCapsLock() {
  const int fd = OpenConsole();
  if (fd < 0) return -1;
  char flags = 0;
  int state = -1;
  if (ioctl(fd, KDGKBLED, &flags) == 0) {
    state = (flags & K_CAPSLOCK) != 0 ? 1 : 0;
  } else if (ioctl(fd, KDGETLED, &flags) == 0) {
    state = (flags & LED_CAP) != 0 ? 1 : 0;
  }
  close(fd);
  return state;
}

void SetConsoleCapsLock(bool on) {
  const int fd = OpenConsole();
  if (fd < 0) return;
  char flags = 0;
  if (ioctl(fd, KDGKBLED, &flags) == 0 && ((flags & K_CAPSLOCK) != 0) != on) {
    const char changed = static_cast<char>(on ? (flags | K_CAPSLOCK) : (flags & ~K_CAPSLOCK));
    ioctl(fd, KDSKBLED, static_cast<unsigned long>(static_cast<unsigned char>(changed)));
    // The LED follows the flag unless something fixed it by hand; then it
    // is given back to the flags so that it shows the new state.
    char leds = 0;
    if (ioctl(fd, KDGETLED, &leds) == 0 && ((leds & LED_CAP) != 0) != on) {
      ioctl(fd, KDSETLED, 0xFFUL);
    }
  }
  close(fd);
}
#else
int ConsoleCapsLock() {
  return -1;
}
void SetConsoleCapsLock(bool) {}
#endif

}  // namespace

std::uint8_t HostShiftFlags() {
  const int scripted = CapsLockVariable();
  bool on = false;
  if (scripted != ScriptedVariable) {
    ScriptedStateChanged = false;
    ScriptedVariable = scripted;
  }
  if (scripted >= 0) {
    on = ScriptedStateChanged ? ScriptedCapsLock : scripted == 1;
  } else {
    on = ConsoleCapsLock() == 1;
  }
  return on ? ShiftCapsLock : 0;
}

void SetHostShiftFlags(std::uint8_t flags) {
  const bool on = (flags & ShiftCapsLock) != 0;
  const int scripted = CapsLockVariable();
  if (scripted >= 0) {
    ScriptedVariable = scripted;
    ScriptedStateChanged = true;
    ScriptedCapsLock = on;
    return;
  }
  SetConsoleCapsLock(on);
}

}  // namespace quentaro::platform
