/*
 * Reads keys for the program, lets hot-key handlers see them first, and plays the sound patterns.
 * ReadKey takes a key word from the platform, records it in LastKeyScan and LastKeyChar, and
 * passes the character along HotKeyChain until a handler consumes it or the chain ends.
 * WindowDepth ties handlers to windows, so when they are dropped it must equal the depth they were
 * bound to.
 */
#include "screen/keyboard.h"

#include <new>

#include "platform/bios_keyboard.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "services/probes.h"

namespace quentaro {

std::uint8_t LastKeyScan = 0;
std::uint8_t LastKeyChar = 0;
std::int16_t WindowDepth = 0;
std::int16_t HelpContext = 0;
bool SoundOff = false;
bool FlushTypeAhead = true;
HotKeyNode* HotKeyChain = nullptr;

namespace {

constexpr std::uint16_t HeapOverflow = 203;

bool BoundHere(const HotKeyNode& node) {
  return node.depth == AllDepths || node.depth == WindowDepth;
}

// The rising sweep drives the speaker itself, with or without a multitasker.
void Sweep() {
  // Runs from 600 to 1000 in steps of 4, which makes 101 tones, each held for Delay(1).
  for (std::uint16_t i = 150; i <= 250; ++i) {
    platform::Machine.SpeakerOn(static_cast<std::uint16_t>(4 * i));
    platform::Machine.Delay(1);
  }
  platform::Machine.SpeakerOff();
}

}  // namespace

std::uint16_t LastKeyCode() {
  return static_cast<std::uint16_t>(LastKeyScan | (LastKeyChar << 8));
}

std::uint8_t ReadKey() {
  for (;;) {
    const std::uint16_t word = platform::Keyboard.ReadKeyWord();
    LastKeyScan = static_cast<std::uint8_t>(word >> 8);
    LastKeyChar = static_cast<std::uint8_t>(word & 0xFF);
    std::uint8_t ch = LastKeyChar;
    bool consumed = false;
    // The successor is read only after the handler returns: a handler may
    // open windows and read keys itself, but leaves its own node in place.
    for (HotKeyNode* node = HotKeyChain; node != nullptr && !consumed; node = node->next) {
      // ch goes by reference, so a changed character reaches the later handlers and the caller;
      // LastKeyChar is not updated from it here.
      if (BoundHere(*node)) node->handler(ch, consumed);
    }
    if (!consumed) return ch;
  }
}

std::uint8_t WaitKey() {
  FlushKeys();
  LastKeyChar = ReadKey();
  return LastKeyChar;
}

// The keys come straight from the platform, so hot-key handlers do not see them and LastKeyScan
// and LastKeyChar stay as they were.
void FlushKeys() {
  if (!FlushTypeAhead) return;
  while (KeyAvailable()) platform::Keyboard.ReadKeyWord();
}

void AddHotKey(HotKeyHandler handler, std::int16_t depth) {
  auto* node = new (std::nothrow) HotKeyNode;
  if (node == nullptr) platform::RunError(HeapOverflow, 0, 0);
  node->next = HotKeyChain;
  // With WindowDepth 2, a depth of 1 binds to window depth 3, so a handler can be added before its
  // window opens.
  node->depth = depth == AllDepths ? AllDepths : static_cast<std::int16_t>(WindowDepth + depth);
  node->handler = handler;
  HotKeyChain = node;
}

void DropHotKeys(std::uint16_t count) {
  HotKeyNode* before = nullptr;
  HotKeyNode* node = HotKeyChain;
  while (count > 0 && node != nullptr) {
    HotKeyNode* next = node->next;
    // AllDepths is -1 and does not match a WindowDepth of 0 or more, so those handlers stay.
    if (node->depth == WindowDepth) {
      if (before == nullptr) {
        HotKeyChain = next;
      } else {
        before->next = next;
      }
      delete node;
      --count;
    } else {
      before = node;
    }
    node = next;
  }
}

void Beep(std::uint8_t kind) {
  if (SoundOff || kind < BeepClick || kind > BeepLow) return;
  platform::Machine.BeginSoundPattern();
  switch (kind) {
    case BeepClick:
      PlayTone(2250, 1);
      break;
    case BeepTone:
      PlayTone(1000, 5);
      break;
    case BeepTriple:
      for (int i = 0; i < 3; ++i) PlayTone(2000, 2);
      break;
    case BeepAlarm:
      PlayTone(800, 3);
      PlayTone(400, 5);
      break;
    case BeepSweep:
      Sweep();
      break;
    case BeepTripleSweep:
      for (int i = 0; i < 3; ++i) {
        Sweep();
        platform::Machine.Delay(10);
      }
      break;
    case BeepError:
      PlayTone(2500, 1);
      PlayTone(2000, 1);
      PlayTone(1500, 1);
      break;
    case BeepLow:
      PlayTone(60, 18);
      break;
    default:
      break;
  }
}

}  // namespace quentaro
