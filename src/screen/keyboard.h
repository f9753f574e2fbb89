// Every key the program reads, the hot-key handlers that see each key first,
// the clearing of type-ahead before a question, and the eight sound patterns.
#pragma once

#include <cstdint>

namespace quentaro {

// The key last read: its PC scan code and its character (0 for an extended
// key such as F1 or an arrow). Both change with every key read.
extern std::uint8_t LastKeyScan;
extern std::uint8_t LastKeyChar;

// The two as one word, scan code in the low byte and character in the high
// byte: F1 is 0x003B.
std::uint16_t LastKeyCode();

// Count of open overlay windows; the windows module raises and lowers it.
extern std::int16_t WindowDepth;
// Help topic of the screen that waits for keys; the F1 handler shows it.
extern std::int16_t HelpContext;

// "/NOS": no pattern makes a sound. Set once at start-up.
extern bool SoundOff;
// False with "/NOF": typed-ahead keys also answer questions. Set once at start-up.
extern bool FlushTypeAhead;

// A handler may change the character, and sets consumed to swallow the key.
using HotKeyHandler = void (*)(std::uint8_t& ch, bool& consumed);

// Depth of a handler that sees keys at every window depth.
constexpr std::int16_t AllDepths = -1;

// One link of the hot-key chain, newest first; taken from the heap.
struct HotKeyNode {
  HotKeyNode* next;
  std::int16_t depth;
  HotKeyHandler handler;
};
extern HotKeyNode* HotKeyChain;

// Waits for a key, offers it to the handlers of the current depth (newest
// first) and returns its character; a swallowed key is replaced by the next.
std::uint8_t ReadKey();
// Drops the type-ahead (unless "/NOF"), then ReadKey; the character is also
// left in LastKeyChar.
std::uint8_t WaitKey();
// Throws away every waiting key, unless FlushTypeAhead is false.
void FlushKeys();

// Puts handler at the front of the chain, bound to AllDepths when depth is
// AllDepths, else to WindowDepth + depth.
void AddHotKey(HotKeyHandler handler, std::int16_t depth);
// Removes up to count handlers bound to the current WindowDepth, front first.
void DropHotKeys(std::uint16_t count);

// The sound patterns of Beep.
enum BeepKind : std::uint8_t {
  BeepClick = 1,
  BeepTone = 2,
  BeepTriple = 3,
  BeepAlarm = 4,
  BeepSweep = 5,
  BeepTripleSweep = 6,
  BeepError = 7,
  BeepLow = 8,
};

// Plays pattern kind (1..8) unless SoundOff; any other kind plays nothing.
void Beep(std::uint8_t kind);

}  // namespace quentaro
