// Turns the bytes a terminal sends for a key into the (scan code, character)
// pair a PC keyboard gives for it, as the BIOS keyboard read returns it:
// (scan << 8) | character.
//
// Pure: bytes in, one answer out. The decoder knows xterm and its modifier
// forms, tmux and screen, the Linux console and rxvt, all in one set of
// tables; their sequences do not collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quentaro::platform {

enum class KeyDecodeStatus : std::uint8_t {
  Accepted,  // the first length bytes are the key
  Rejected,  // the first length bytes are no key this program knows: drop them
  Partial,   // the bytes so far begin a sequence: wait for more
};

struct KeyDecodeResult {
  KeyDecodeStatus status = KeyDecodeStatus::Partial;
  std::size_t length = 0;
  std::uint16_t key = 0;  // (scan << 8) | character, when Accepted
  // Rejected only: the bytes began a control sequence too long to keep
  // whose end has not come yet; the caller skips the rest of it with
  // SkipSequenceRest, so that none of it arrives as typed characters.
  bool sequenceContinues = false;
};

struct KeyDecoderSettings {
  // The terminal's erase character (termios VERASE); it is Backspace, as
  // are DEL and Ctrl+H whatever it is.
  std::uint8_t eraseCharacter = 0x7F;
  // True when the terminal sends UTF-8. Otherwise a byte above 127 is the
  // character localeCharacters[byte - 128] of the locale's character set
  // (0 where the set has none there); without that table such bytes are
  // dropped, since their meaning is not known.
  bool utf8 = true;
  const char32_t* localeCharacters = nullptr;
};

// Decodes the key at the front of bytes. moreMayFollow says that the
// terminal may still be sending: a lone Esc, a sequence cut short or half a
// UTF-8 character then answers Partial. Once no more came within the Esc
// delay, the caller asks again with moreMayFollow false, and the answer is
// never Partial: a lone Esc is the Esc key, Esc before a character is that
// character with Alt. Accepted and Rejected take at least one byte; an empty
// input is Partial with length 0.
//
// Sequences that are no key (unknown ones, mouse and focus reports,
// bracketed-paste markers, answers to queries) are Rejected whole, up to
// their final byte, however long. An unfinished one of 64 bytes or more
// (never less) is given up on with sequenceContinues set.
KeyDecodeResult DecodeKey(std::span<const std::uint8_t> bytes, bool moreMayFollow,
                          const KeyDecoderSettings& settings);

// How many of bytes are the rest of a control sequence given up on, and
// whether it ended there: at its final byte, which is taken, or before a
// byte that no sequence holds (a control character, a byte above 126),
// which is not.
struct SequenceRest {
  std::size_t length = 0;
  bool ended = false;
};
SequenceRest SkipSequenceRest(std::span<const std::uint8_t> bytes);

}  // namespace quentaro::platform
