#include "platform/machine.h"

#include <cstdlib>

namespace quentaro::platform {

namespace {

// No multitasker answers on the host; the restart guard answers for
// QUENTARO_RESTART.
void HostInterrupt(std::uint8_t number, Registers& registers) {
  const std::uint16_t ax = registers.ax;
  if (number == 0x21 && ax == 0x2B01) {
    registers.ax = static_cast<std::uint16_t>((ax & 0xFF00) | 0xFF);  // not DESQview
  } else if (number == 0x2F && ax == 0x1600) {
    registers.ax = static_cast<std::uint16_t>(ax & 0xFF00);  // no enhanced-mode Windows
  } else if (number == 0x21 && (ax >> 8) == 0xDF) {
    // The restart goes ahead only when the user named a restart command.
    const bool canRestart = !RestartCommandWords().empty();
    registers.ax = static_cast<std::uint16_t>((ax & 0xFF00) | (canRestart ? 0x00 : 0x01));
  }
}

void NoSpeakerOn(std::uint16_t) {}
void NoSpeakerOff() {}
void NoDelay(std::uint16_t) {}
void NoBreakHandler(void (*)()) {}
void NoSoundPattern() {}
void NoRestart(std::uint16_t) {}

}  // namespace

std::vector<std::string> RestartCommandWords() {
  const char* command = std::getenv("QUENTARO_RESTART");
  std::vector<std::string> words;
  std::string word;
  for (const char* p = command == nullptr ? "" : command;; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\0') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return words;
}

MachineServices Machine = {HostInterrupt,  NoSpeakerOn,    NoSpeakerOff, NoDelay,
                           NoBreakHandler, NoSoundPattern, NoRestart};

}  // namespace quentaro::platform
