#include "platform/bios_keyboard.h"

#include "platform/bios_keys.h"

namespace quentaro::platform {

namespace {

std::uint16_t NoKeyRead() {
  return key::Esc;
}  // nothing can wait for a key yet
bool NoKeyWaiting() {
  return false;
}

}  // namespace

KeyboardServices Keyboard = {NoKeyRead, NoKeyWaiting, HostShiftFlags, SetHostShiftFlags};

}  // namespace quentaro::platform
