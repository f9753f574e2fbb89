#include "platform/host/terminal/key_decoder.h"

#include <string_view>

#include "platform/bios_keys.h"
#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/utf8.h"

namespace quentaro::platform {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t Esc = 0x1B;
constexpr int NoKey = -1;

// An unfinished control sequence this long is given up on: its bytes are
// dropped and the caller skips the rest of it (SkipSequenceRest).
constexpr std::size_t MaxKeptSequence = 64;
// An X10 mouse report: "ESC [ M" and three bytes of any value.
constexpr std::size_t MouseReportLength = 6;

constexpr std::uint16_t Pair(unsigned scan, unsigned character) {
  return static_cast<std::uint16_t>((scan << 8) | character);
}

// Modifier bits as xterm counts them: its modifier parameter is 1 + these.
constexpr unsigned ModShift = 1;
constexpr unsigned ModAlt = 2;
constexpr unsigned ModCtrl = 4;
constexpr unsigned ModMeta = 8;

// Keys without a character: their scan codes plain and with Shift, Ctrl and
// Alt (the enhanced keyboard's codes where the old one had none).
struct ExtendedKey {
  std::uint8_t plain, shift, ctrl, alt;
};

enum Named : std::uint8_t {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

constexpr ExtendedKey ExtendedKeys[] = {
    {ScanUp, ScanUp, 0x8D, 0x98},
    {ScanDown, ScanDown, 0x91, 0xA0},
    {ScanRight, ScanRight, ScanCtrlRight, 0x9D},
    {ScanLeft, ScanLeft, ScanCtrlLeft, 0x9B},
    {ScanHome, ScanHome, ScanCtrlHome, 0x97},
    {ScanEnd, ScanEnd, ScanCtrlEnd, 0x9F},
    {ScanIns, ScanIns, 0x92, 0xA2},
    {ScanDel, ScanDel, 0x93, 0xA3},
    {ScanPgUp, ScanPgUp, ScanCtrlPgUp, 0x99},
    {ScanPgDn, ScanPgDn, ScanCtrlPgDn, 0xA1},
    {ScanF(1), ScanShiftF1, 0x5E, 0x68},
    {ScanF(2), 0x55, 0x5F, 0x69},
    {ScanF(3), 0x56, 0x60, 0x6A},
    {ScanF(4), 0x57, 0x61, ScanAltF4},
    {ScanF(5), 0x58, 0x62, 0x6C},
    {ScanF(6), 0x59, 0x63, 0x6D},
    {ScanF(7), 0x5A, 0x64, 0x6E},
    {ScanF(8), 0x5B, 0x65, 0x6F},
    {ScanF(9), 0x5C, 0x66, 0x70},
    {ScanF(10), 0x5D, 0x67, 0x71},
    {ScanF11, 0x87, 0x89, 0x8B},
    {ScanF12, 0x88, 0x8A, 0x8C},
};

std::uint16_t ExtendedKeyWith(Named key, unsigned modifiers) {
  const ExtendedKey& codes = ExtendedKeys[key];
  // The BIOS looks at Alt first, then Ctrl, then Shift.
  if ((modifiers & (ModAlt | ModMeta)) != 0) return Pair(codes.alt, 0);
  if ((modifiers & ModCtrl) != 0) return Pair(codes.ctrl, 0);
  if ((modifiers & ModShift) != 0) return Pair(codes.shift, 0);
  return Pair(codes.plain, 0);
}

// "CSI number ~" (xterm, tmux, the Linux console, rxvt with other finals).
struct NumberedKey {
  std::uint8_t number;
  Named key;
  std::uint8_t modifiers = 0;
};

constexpr NumberedKey NumberedKeys[] = {
    {1, Home},
    {2, Insert},
    {3, Delete},
    {4, End},
    {5, PageUp},
    {6, PageDown},
    {7, Home},
    {8, End},
    {11, F1},
    {12, F2},
    {13, F3},
    {14, F4},
    {15, F5},
    {17, F6},
    {18, F7},
    {19, F8},
    {20, F9},
    {21, F10},
    {23, F11},
    {24, F12},
    // The Linux console and rxvt number Shift+F3..F10 on from F12; their
    // Shift+F1 and Shift+F2 send what F11 and F12 send.
    {25, F3, ModShift},
    {26, F4, ModShift},
    {28, F5, ModShift},
    {29, F6, ModShift},
    {31, F7, ModShift},
    {32, F8, ModShift},
    {33, F9, ModShift},
    {34, F10, ModShift},
};

// "CSI 1;m X" and "SS3 X" (xterm, tmux), "CSI X" in normal cursor mode.
struct LetterKey {
  char final;
  Named key;
};

constexpr LetterKey LetterKeys[] = {
    {'A', Up},  {'B', Down}, {'C', Right}, {'D', Left}, {'H', Home},
    {'F', End}, {'P', F1},   {'Q', F2},    {'R', F3},   {'S', F4},
};

// PC scan codes of the printable ASCII characters, from ' ' to '~', on the
// US layout.
// clang-format off
constexpr std::uint8_t PrintableScan[95] = {
    // ' '   !     "     #     $     %     &     '     (     )     *     +     ,     -     .     /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0     1     2     3     4     5     6     7     8     9     :     ;     <     =     >     ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // @     A     B     C     D     E     F     G     H     I     J     K     L     M     N     O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // P     Q     R     S     T     U     V     W     X     Y     Z     [     \     ]     ^     _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // `     a     b     c     d     e     f     g     h     i     j     k     l     m     n     o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // p     q     r     s     t     u     v     w     x     y     z     {     |     }     ~
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};
// clang-format on

// The control characters as the keys that type them: Ctrl+letter is the
// letter's scan code with the character 1..26; Tab, Enter and Esc are
// their own keys.
constexpr std::uint16_t ControlKeys[32] = {
    0x0300,                                                  // Ctrl+@ (Ctrl+2)
    0x1E01, 0x3002, 0x2E03, 0x2004, 0x1205, 0x2106, 0x2207,  // Ctrl+A..G
    0x0E08,                                                  // Ctrl+H: Backspace
    0x0F09,                                                  // Tab
    0x240A, 0x250B, 0x260C,                                  // Ctrl+J..L
    0x1C0D,                                                  // Enter
    0x310E, 0x180F, 0x1910, 0x1011, 0x1312, 0x1F13, 0x1414,  // Ctrl+N..T
    0x1615, 0x2F16, 0x1117, 0x2D18, 0x1519, 0x2C1A,          // Ctrl+U..Z
    0x011B,                                                  // Esc
    0x2B1C, 0x1B1D, 0x071E, 0x0C1F,                          // Ctrl+\ ] ^ _
};

// The numeric keypad in application mode ("SS3 p" is 0 ... "SS3 y" is 9).
constexpr std::uint8_t KeypadDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                              0x4C, 0x4D, 0x47, 0x48, 0x49};

bool IsBackspace(std::uint8_t byte, const KeyDecoderSettings& settings) {
  return byte == 0x7F || byte == 0x08 || (byte == settings.eraseCharacter && byte != 0);
}

std::uint16_t PrintableKey(std::uint8_t character) {
  return Pair(PrintableScan[character - 0x20], character);
}

std::uint16_t AltPrintableKey(std::uint8_t character) {
  if (character == ' ') return 0x3920;  // Alt+Space keeps its character
  const std::uint8_t scan = PrintableScan[character - 0x20];
  // The top row has codes of its own: Alt+1 is 0x78 ... Alt+= is 0x83.
  if (scan >= 0x02 && scan <= 0x0D) return Pair(0x78 + (scan - 0x02), 0);
  return Pair(scan, 0);
}

int AltControlKey(std::uint8_t byte, const KeyDecoderSettings& settings) {
  if (IsBackspace(byte, settings)) return 0x0E00;
  if (byte == 0x0D) return 0x1C00;
  if (byte == 0x09) return 0xA500;
  if (byte >= 0x01 && byte <= 0x1A) return Pair(ControlKeys[byte] >> 8, 0);  // as Alt+letter
  return NoKey;
}

// A character code with modifiers, as "CSI code;m u" and xterm's
// "CSI 27;m;code ~" report it.
int CharacterKeyWith(unsigned code, unsigned modifiers) {
  const bool alt = (modifiers & (ModAlt | ModMeta)) != 0;
  const bool ctrl = (modifiers & ModCtrl) != 0;
  const bool shift = (modifiers & ModShift) != 0;
  switch (code) {
    case 0x09:
      return alt ? 0xA500 : ctrl ? 0x9400 : shift ? key::ShiftTab : key::Tab;
    case 0x0D:
      return alt ? 0x1C00 : ctrl ? 0x1C0A : key::Enter;
    case 0x1B:
      return alt ? 0x0100 : key::Esc;
    case 0x08:
    case 0x7F:
      // The one place Ctrl+Backspace can be told from Backspace.
      return alt ? 0x0E00 : ctrl ? key::CtrlBackspace : key::Backspace;
    case 0x20:
      return 0x3920;
    default:
      break;
  }
  if (code > 0x20 && code < 0x7F) {
    std::uint8_t character = static_cast<std::uint8_t>(code);
    if (shift && character >= 'a' && character <= 'z') character = character - 'a' + 'A';
    if (alt) return AltPrintableKey(character);
    if (ctrl) {
      if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z')) {
        return ControlKeys[character & 0x1F];
      }
      switch (character) {
        case '@':
        case '2':
          return ControlKeys[0x00];
        case '[':
          return 0x1A1B;
        case '\\':
          return ControlKeys[0x1C];
        case ']':
          return ControlKeys[0x1D];
        case '^':
        case '6':
          return ControlKeys[0x1E];
        case '-':
        case '_':
          return ControlKeys[0x1F];
        default:
          break;
      }
    }
    return PrintableKey(character);
  }
  if (code >= 0x80 && code <= 0x10FFFF) {
    const int byte = UnicodeToCp437(static_cast<char32_t>(code));
    if (byte >= 0x80) return Pair(0, static_cast<unsigned>(byte));
  }
  return NoKey;
}

// A control sequence once its bytes are known: "ESC [" or "ESC O", the
// parameter bytes, the final byte.
struct Sequence {
  bool ss3 = false;
  std::uint8_t final = 0;
  std::size_t length = 0;  // from the Esc to the final byte, both included
  unsigned params[4] = {};
  bool given[4] = {};  // a parameter left empty takes its default
  int count = 0;
  bool unusable = false;  // private markers, sub-parameters, intermediates
};

enum class Scan { Complete, Incomplete, Broken };

// Pre: bytes begin with "ESC [" or "ESC O". A broken sequence leaves its
// length as the bytes up to where it broke.
Scan ScanSequence(Bytes bytes, Sequence& sequence) {
  sequence.ss3 = bytes[1] == 'O';
  std::size_t i = 2;
  if (!sequence.ss3 && bytes.size() > 2 && bytes[2] == '[') {
    // The Linux console's F1..F5: "ESC [ [ A" ... "ESC [ [ E".
    if (bytes.size() == 3) return Scan::Incomplete;
    sequence.length = 4;
    sequence.final = bytes[3];
    if (bytes[3] < 'A' || bytes[3] > 'E') sequence.unusable = true;
    sequence.count = -1;  // tells this form from "ESC [ A"
    return Scan::Complete;
  }
  if (!sequence.ss3 && bytes.size() > 2 && bytes[2] == 'M') {
    if (bytes.size() < MouseReportLength) return Scan::Incomplete;
    sequence.length = MouseReportLength;
    sequence.final = 'M';
    sequence.unusable = true;  // no key: a mouse button, as the terminal reports it
    return Scan::Complete;
  }
  int index = 0;
  for (; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      if (index < 4) {
        sequence.params[index] = sequence.params[index] * 10 + (byte - '0');
        if (sequence.params[index] > 0xFFFFF) sequence.params[index] = 0xFFFFF;
        sequence.given[index] = true;
      }
    } else if (byte == ';') {
      ++index;
      if (index >= 4) sequence.unusable = true;
    } else if (byte >= 0x3A && byte <= 0x3F) {
      sequence.unusable = true;  // ':' sub-parameters, '<=>?' private markers
    } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
      // rxvt ends its Shift forms with '$'; no other key uses intermediates.
      sequence.final = byte;
      sequence.length = i + 1;
      sequence.count = (i > 2) ? index + 1 : 0;
      return Scan::Complete;
    } else if (byte >= 0x20 && byte <= 0x2F) {
      sequence.unusable = true;
    } else {
      sequence.length = i;
      return Scan::Broken;
    }
  }
  return Scan::Incomplete;
}

unsigned Param(const Sequence& sequence, int index, unsigned fallback) {
  if (index >= sequence.count || index >= 4 || !sequence.given[index]) return fallback;
  return sequence.params[index];
}

// xterm's modifier parameter m is 1 + the modifier bits.
unsigned ModifiersOf(unsigned parameter) {
  return parameter >= 1 ? (parameter - 1) & 0x0F : 0;
}

int NumberedKeyWith(unsigned number, unsigned modifiers) {
  for (const NumberedKey& entry : NumberedKeys) {
    if (entry.number == number) return ExtendedKeyWith(entry.key, modifiers | entry.modifiers);
  }
  return NoKey;
}

int LetterKeyWith(std::uint8_t final, unsigned modifiers) {
  for (const LetterKey& entry : LetterKeys) {
    if (entry.final == final) return ExtendedKeyWith(entry.key, modifiers);
  }
  return NoKey;
}

int KeypadKey(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') {
    return Pair(KeypadDigitScan[final - 'p'], static_cast<unsigned>('0' + (final - 'p')));
  }
  switch (final) {
    case 'M':
      return key::Enter;  // keypad Enter
    case 'j':
      return 0x372A;  // *
    case 'k':
      return 0x4E2B;  // +
    case 'm':
      return 0x4A2D;  // -
    case 'n':
      return 0x532E;  // .
    case 'o':
      return 0x352F;  // /
    default:
      return NoKey;
  }
}

// rxvt's Ctrl and Shift arrows: "SS3 a".."SS3 d", "CSI a".."CSI d".
int RxvtArrowKey(std::uint8_t final, unsigned modifiers) {
  constexpr Named Arrows[4] = {Up, Down, Right, Left};
  if (final < 'a' || final > 'd') return NoKey;
  return ExtendedKeyWith(Arrows[final - 'a'], modifiers);
}

int Ss3Key(const Sequence& sequence, unsigned extra) {
  if (sequence.count == 0) {
    const int keypad = KeypadKey(sequence.final);
    if (keypad != NoKey) return keypad;
    if (sequence.final >= 'a' && sequence.final <= 'd') {
      return RxvtArrowKey(sequence.final, ModCtrl | extra);
    }
  }
  // Modified forms: "SS3 m X" and "SS3 1;m X".
  unsigned modifiers = 0;
  if (sequence.count == 1) modifiers = ModifiersOf(Param(sequence, 0, 1));
  if (sequence.count == 2) modifiers = ModifiersOf(Param(sequence, 1, 1));
  if (sequence.count > 2) return NoKey;
  return LetterKeyWith(sequence.final, modifiers | extra);
}

int CsiKey(const Sequence& sequence, unsigned extra) {
  if (sequence.count == -1) {
    // The Linux console's "ESC [ [ A".."ESC [ [ E".
    return ExtendedKeyWith(static_cast<Named>(F1 + (sequence.final - 'A')), extra);
  }
  const unsigned first = Param(sequence, 0, 1);
  const unsigned modifiers = ModifiersOf(Param(sequence, 1, 1)) | extra;
  switch (sequence.final) {
    case '~':
      if (first == 27 && sequence.count == 3) {
        return CharacterKeyWith(Param(sequence, 2, 0), modifiers);  // xterm modifyOtherKeys
      }
      if (sequence.count > 2) return NoKey;
      return NumberedKeyWith(first, modifiers);
    case '^':  // rxvt: Ctrl, Ctrl+Shift and Shift forms of the numbered keys
    case '@':
    case '$': {
      if (sequence.count != 1) return NoKey;
      const unsigned rxvt = sequence.final == '^'   ? ModCtrl
                            : sequence.final == '@' ? ModCtrl | ModShift
                                                    : ModShift;
      return NumberedKeyWith(first, rxvt | extra);
    }
    case 'u':
      if (sequence.count < 1 || sequence.count > 2) return NoKey;
      return CharacterKeyWith(first, modifiers);
    case 'Z':
      if (sequence.count > 2 || first != 1) return NoKey;
      return key::ShiftTab;
    case 'P':
      // The Linux console's Pause key; the PC gives what Ctrl+Break gives.
      if (sequence.count == 0) return extra == 0 ? key::CtrlBreak : NoKey;
      break;
    default:
      break;
  }
  if (sequence.count == 0) {
    const int rxvt = RxvtArrowKey(sequence.final, ModShift | extra);
    if (rxvt != NoKey) return rxvt;
  }
  if (sequence.count > 2 || first != 1) return NoKey;
  return LetterKeyWith(sequence.final, modifiers);
}

KeyDecodeResult Accept(std::uint16_t key, std::size_t length) {
  return {KeyDecodeStatus::Accepted, length, key};
}
KeyDecodeResult Reject(std::size_t length) {
  return {KeyDecodeStatus::Rejected, length, 0};
}
KeyDecodeResult WaitForMore() {
  return {KeyDecodeStatus::Partial, 0, 0};
}
KeyDecodeResult GiveUpOnSequence(std::size_t length) {
  KeyDecodeResult result = Reject(length);
  result.sequenceContinues = true;
  return result;
}

// Pre: bytes begin with "ESC [" or "ESC O". extra holds Alt when a second
// Esc came before them (rxvt's way of sending Alt with such a key).
KeyDecodeResult DecodeSequence(Bytes bytes, bool moreMayFollow, unsigned extra) {
  Sequence sequence;
  switch (ScanSequence(bytes, sequence)) {
    case Scan::Incomplete:
      if (moreMayFollow) {
        return bytes.size() >= MaxKeptSequence ? GiveUpOnSequence(bytes.size()) : WaitForMore();
      }
      // Nothing more came: "ESC [" alone was Alt+[, "ESC O" alone Alt+O.
      if (bytes.size() == 2 && extra == 0) return Accept(AltPrintableKey(bytes[1]), 2);
      return Reject(bytes.size());
    case Scan::Broken:
      if (sequence.length == 2 && extra == 0) return Accept(AltPrintableKey(bytes[1]), 2);
      return Reject(sequence.length);
    case Scan::Complete:
      break;
  }
  if (sequence.unusable) return Reject(sequence.length);
  const int key = sequence.ss3 ? Ss3Key(sequence, extra) : CsiKey(sequence, extra);
  if (key == NoKey) return Reject(sequence.length);
  return Accept(static_cast<std::uint16_t>(key), sequence.length);
}

// Pre: bytes[0] is Esc.
KeyDecodeResult DecodeEscape(Bytes bytes, bool moreMayFollow, const KeyDecoderSettings& settings) {
  if (bytes.size() == 1) return moreMayFollow ? WaitForMore() : Accept(key::Esc, 1);
  const std::uint8_t next = bytes[1];
  if (next == '[' || next == 'O') return DecodeSequence(bytes, moreMayFollow, 0);
  if (next == Esc) {
    if (bytes.size() == 2) return moreMayFollow ? WaitForMore() : Accept(key::Esc, 1);
    if (bytes[2] == '[' || bytes[2] == 'O') {
      const KeyDecodeResult alt = DecodeSequence(bytes.subspan(1), moreMayFollow, ModAlt);
      if (alt.status == KeyDecodeStatus::Partial) return alt;
      if (alt.status == KeyDecodeStatus::Accepted) return Accept(alt.key, alt.length + 1);
    }
    return Accept(key::Esc, 1);  // two Esc keys, typed quickly
  }
  if (next < 0x20 || next == 0x7F) {
    const int key = AltControlKey(next, settings);
    if (key != NoKey) return Accept(static_cast<std::uint16_t>(key), 2);
    return Accept(key::Esc, 1);
  }
  if (next < 0x7F) return Accept(AltPrintableKey(next), 2);
  return Accept(key::Esc, 1);  // the PC has no Alt form of other characters
}

// A typed character of the upper half of code page 437, or none: the
// glyphs of codes 1..31 and 127 typed as characters would read as control
// keys.
KeyDecodeResult TypedCharacter(char32_t code, std::size_t length) {
  const int cp437 = UnicodeToCp437(code);
  if (cp437 < 0x80) return Reject(length);
  return Accept(Pair(0, static_cast<unsigned>(cp437)), length);
}

// Pre: bytes[0] is above 127; the terminal does not send UTF-8.
KeyDecodeResult DecodeLocaleByte(Bytes bytes, const KeyDecoderSettings& settings) {
  if (settings.localeCharacters == nullptr) return Reject(1);
  const char32_t code = settings.localeCharacters[bytes[0] - 0x80];
  if (code < 0x80) return Reject(1);
  return TypedCharacter(code, 1);
}

// Pre: bytes[0] is above 127.
KeyDecodeResult DecodeUtf8(Bytes bytes, bool moreMayFollow, const KeyDecoderSettings& settings) {
  if (!settings.utf8) return DecodeLocaleByte(bytes, settings);
  const Utf8Character read = ReadUtf8Character(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (read.cutShort && moreMayFollow) return WaitForMore();
  // What cannot begin a character goes alone; a character broken off goes
  // up to the byte that broke it, which may begin the next key.
  if (read.length == 0) return Reject(read.fitting == 0 ? 1 : read.fitting);
  return TypedCharacter(read.code, read.length);
}

}  // namespace

KeyDecodeResult DecodeKey(Bytes bytes, bool moreMayFollow, const KeyDecoderSettings& settings) {
  if (bytes.empty()) return WaitForMore();
  const std::uint8_t first = bytes[0];
  if (first == Esc) return DecodeEscape(bytes, moreMayFollow, settings);
  if (IsBackspace(first, settings) && (first < 0x20 || first == 0x7F)) {
    return Accept(key::Backspace, 1);
  }
  if (first < 0x20) return Accept(ControlKeys[first], 1);
  if (first < 0x7F) return Accept(PrintableKey(first), 1);
  return DecodeUtf8(bytes, moreMayFollow, settings);
}

SequenceRest SkipSequenceRest(Bytes bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t byte = bytes[i];
    if (byte >= 0x40 && byte <= 0x7E) return {i + 1, true};  // the final byte
    if (byte < 0x20 || byte > 0x3F) return {i, true};        // no sequence holds it
  }
  return {bytes.size(), false};
}

}  // namespace quentaro::platform
