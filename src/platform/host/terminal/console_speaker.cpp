// The PC speaker of a Linux virtual console, driven through the console's
// sound ioctl. Anywhere else there is no speaker to drive.
#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "platform/host/terminal/terminal.h"

#ifdef __linux__
#include <linux/kd.h>
#include <sys/ioctl.h>
#endif

namespace quentaro::platform {

namespace {

// The programmable interval timer's input clock: the divisor for a tone.
constexpr unsigned long TimerClock = 1193180;

// The console's descriptor, -1 when not on a console, -2 before the test.
volatile sig_atomic_t ConsoleDescriptor = -2;
volatile sig_atomic_t Sounding = 0;

int FindConsole() {
#ifdef __linux__
  for (const int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    char type = 0;
    if (isatty(fd) == 1 && ioctl(fd, KDGKBTYPE, &type) == 0) return fd;
  }
#endif
  return -1;
}

int Console() {
  if (ConsoleDescriptor == -2) ConsoleDescriptor = FindConsole();
  return ConsoleDescriptor;
}

void SetSound(int fd, unsigned long divisor) {
#ifdef __linux__
  ioctl(fd, KIOCSOUND, divisor);
#else
  (void)fd;
  (void)divisor;
#endif
}

}  // namespace

bool OnLinuxConsole() {
  return Console() >= 0;
}

void ConsoleSpeakerOn(std::uint16_t frequency) {
  const int fd = Console();
  if (fd < 0 || frequency == 0) return;
  // Frequencies below 19 Hz would need a divisor above 16 bits.
  const unsigned long divisor = frequency < 19 ? 0xFFFF : TimerClock / frequency;
  SetSound(fd, divisor);
  Sounding = 1;
}

void ConsoleSpeakerOff() {
  const int fd = Console();
  if (fd < 0) return;
  SetSound(fd, 0);
  Sounding = 0;
}

void ConsoleSpeakerOffFromSignal() {
  if (Sounding != 0 && ConsoleDescriptor >= 0) {
    SetSound(ConsoleDescriptor, 0);
    Sounding = 0;
  }
}

}  // namespace quentaro::platform
