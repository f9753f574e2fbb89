/*
 * Checks the decoder that turns terminal input bytes into 16-bit PC key words, such as Esc [ A
 * into 4800. Tables of cases run through KeysOf and KeysOfTrickle, which loop over DecodeStep and
 * return the accepted keys as hexadecimal text, so an input must give the same keys whole or byte
 * by byte. Between steps a flag remembers that a sequence was given up on, and its rest goes
 * through SkipSequenceRest before DecodeKey sees bytes again. Further tests call DecodeKey and
 * SkipSequenceRest directly to pin single answers, or change the settings.
 */
#include "platform/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quentaro::platform {
namespace {

// The span points into the text's own storage, so the text must outlive it and stay unchanged
// meanwhile. KeysOfTrickle therefore makes a new span for each step, after its erase. Bytes above
// 127 arrive as unsigned values, even where char is signed.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Zero-padded, so that 0x0082 reads "0082" and compares equal to the tables. A 16-bit value needs
// four digits and the closing zero, which fit in the buffer.
std::string Hex(std::uint16_t key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

// Keys decoded so far, and whether the rest of a sequence given up on is
// being skipped, as the input loop keeps them.
struct Decoding {
  // Hexadecimal key words with one blank between them; empty as long as no key was accepted.
  std::string keys;
  // Lives across steps because the rest of a given-up sequence may arrive in later reads.
  bool insideSequence = false;
};

// Decodes the front of bytes as the input loop does; the number of bytes
// used, 0 for a Partial answer.
std::size_t DecodeStep(Decoding& decoding, std::span<const std::uint8_t> bytes, bool moreMayFollow,
                       const KeyDecoderSettings& settings) {
  // The skip has to come before DecodeKey: the digits left over from a given-up sequence would
  // otherwise be decoded as typed characters.
  if (decoding.insideSequence) {
    const SequenceRest rest = SkipSequenceRest(bytes);
    decoding.insideSequence = !rest.ended;
    // An ended rest of length 0 means that the next byte already belongs to something new, so the
    // step goes on to DecodeKey with the same bytes. Returning 0 there would look like a Partial
    // answer. With GivenUpBeforeEnter arriving byte by byte, the "\r" gives length 0 and ended,
    // and this very step decodes it as Enter.
    if (rest.length > 0 || !rest.ended) return rest.length;
  }
  const KeyDecodeResult result = DecodeKey(bytes, moreMayFollow, settings);
  if (result.status == KeyDecodeStatus::Partial) return 0;
  // A Rejected answer adds no key, but its length is still returned below, so the caller drops
  // those bytes and moves on.
  if (result.status == KeyDecodeStatus::Accepted)
    decoding.keys += (decoding.keys.empty() ? "" : " ") + Hex(result.key);
  decoding.insideSequence = result.sequenceContinues;
  return result.length;
}

// The keys of a whole input, as a terminal that has finished sending gives
// them: a Partial answer is settled by asking again without more to come.
std::string KeysOf(std::string_view bytes, const KeyDecoderSettings& settings = {}) {
  Decoding decoding;
  std::span<const std::uint8_t> rest = AsBytes(bytes);
  while (!rest.empty()) {
    std::size_t used = DecodeStep(decoding, rest, true, settings);
    // Outside a skipped sequence, 0 means Partial, and asking again without more to come settles
    // it. Inside one, 0 for a non-empty input would mean no progress, which the next line reports.
    if (used == 0 && !decoding.insideSequence) used = DecodeStep(decoding, rest, false, settings);
    // A length of 0 would loop forever, and one beyond the input would make subspan undefined. The
    // marker text matches no expected key list, so the test fails instead.
    if (used == 0 || used > rest.size()) return decoding.keys + " <bad length>";
    rest = rest.subspan(used);
  }
  return decoding.keys;
}

// The same input arriving one byte at a time, as a slow terminal sends it.
std::string KeysOfTrickle(std::string_view bytes) {
  Decoding decoding;
  // Bytes received but not yet used. For F5 it grows to all five bytes of "\x1b[15~" before the
  // decoder takes them in one step.
  std::string pending;
  // Takes as many keys as the pending bytes hold and stops at the first step that uses nothing,
  // leaving those bytes for the next arrival.
  auto decode = [&](bool moreMayFollow) {
    while (!pending.empty()) {
      const std::size_t used = DecodeStep(decoding, AsBytes(pending), moreMayFollow, {});
      if (used == 0) return;
      pending.erase(0, used);
    }
  };
  for (const char byte : bytes) {
    pending += byte;
    decode(true);
  }
  // The input is over, so what was held back is settled now: a lone Esc becomes 011B, and half a
  // character is dropped.
  decode(false);
  return decoding.keys;
}

struct KeyCase {
  const char* name;
  // A view with its own length can hold a zero byte, as the Ctrl+@ case does with "\0"sv. The
  // plain literal "\0" would convert to an empty view.
  std::string_view bytes;
  const char* keys;  // the BIOS key words in hexadecimal, "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. It makes a failing parameter show its name.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// One test body serves the tables of the different terminals. Another table needs its own
// INSTANTIATE_TEST_SUITE_P line with a prefix not yet used for this suite.
class KeySequences : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySequences, GiveThePcKeyWord) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(KeysOf(c.bytes), c.keys) << c.name;
  // This run also shows that no beginning of a sequence is answered too early. If "\x1b[1" were
  // given up while more may follow, the rest of "\x1b[15~" would change the keys.
  EXPECT_EQ(KeysOfTrickle(c.bytes), c.keys) << c.name << ", one byte at a time";
}

using namespace std::string_view_literals;

// The modifier parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. In "\x1b[1;7S" 7
// - 1 = 6 is Alt and Ctrl together, and Alt wins with 6B00; in "\x1b[1;9S" the 8 is Meta, which
// gives the same key. The CSI u form carries a character number instead of a key number: 97 is
// "a", and with Ctrl it gives 1E01.
constexpr KeyCase XtermCases[] = {
    {"F1", "\x1bOP", "3B00"},
    {"F2", "\x1bOQ", "3C00"},
    {"F3", "\x1bOR", "3D00"},
    {"F4", "\x1bOS", "3E00"},
    {"F5", "\x1b[15~", "3F00"},
    {"F6", "\x1b[17~", "4000"},
    {"F7", "\x1b[18~", "4100"},
    {"F8", "\x1b[19~", "4200"},
    {"F9", "\x1b[20~", "4300"},
    {"F10", "\x1b[21~", "4400"},
    {"F11", "\x1b[23~", "8500"},
    {"F12", "\x1b[24~", "8600"},
    {"Shift+F1", "\x1b[1;2P", "5400"},
    {"Shift+F5", "\x1b[15;2~", "5800"},
    {"Shift+F10", "\x1b[21;2~", "5D00"},
    {"Ctrl+F1", "\x1b[1;5P", "5E00"},
    {"Ctrl+F10", "\x1b[21;5~", "6700"},
    {"Alt+F1", "\x1b[1;3P", "6800"},
    {"Alt+F4", "\x1b[1;3S", "6B00"},
    {"Alt+F10", "\x1b[21;3~", "7100"},
    {"Ctrl+Alt+F4 is Alt+F4, as the BIOS looks at Alt first", "\x1b[1;7S", "6B00"},
    {"Meta+F4 counts as Alt", "\x1b[1;9S", "6B00"},
    {"Shift+F12", "\x1b[24;2~", "8800"},
    {"Up", "\x1b[A", "4800"},
    {"Down", "\x1b[B", "5000"},
    {"Right", "\x1b[C", "4D00"},
    {"Left", "\x1b[D", "4B00"},
    {"Up in application mode", "\x1bOA", "4800"},
    {"Home", "\x1b[H", "4700"},
    {"End", "\x1b[F", "4F00"},
    {"Home in application mode", "\x1bOH", "4700"},
    {"End in application mode", "\x1bOF", "4F00"},
    {"Ins", "\x1b[2~", "5200"},
    {"Del", "\x1b[3~", "5300"},
    {"PgUp", "\x1b[5~", "4900"},
    {"PgDn", "\x1b[6~", "5100"},
    {"Ctrl+Home", "\x1b[1;5H", "7700"},
    {"Ctrl+End", "\x1b[1;5F", "7500"},
    {"Ctrl+PgUp", "\x1b[5;5~", "8400"},
    {"Ctrl+PgDn", "\x1b[6;5~", "7600"},
    {"Ctrl+Left", "\x1b[1;5D", "7300"},
    {"Ctrl+Right", "\x1b[1;5C", "7400"},
    {"Ctrl+Up", "\x1b[1;5A", "8D00"},
    {"Ctrl+Down", "\x1b[1;5B", "9100"},
    {"Ctrl+Ins", "\x1b[2;5~", "9200"},
    {"Ctrl+Del", "\x1b[3;5~", "9300"},
    {"Shift+Up is Up", "\x1b[1;2A", "4800"},
    {"Alt+Up", "\x1b[1;3A", "9800"},
    {"Shift+Tab", "\x1b[Z", "0F00"},
    {"Ctrl+F1 in the old SS3 form", "\x1bO5P", "5E00"},
    {"Shift+F2 in the SS3 form with a 1", "\x1bO1;2Q", "5500"},
    {"Ctrl+Backspace (CSI u)", "\x1b[127;5u", "0E7F"},
    {"Ctrl+Backspace (modifyOtherKeys)", "\x1b[27;5;127~", "0E7F"},
    {"Shift+Tab (CSI u)", "\x1b[9;2u", "0F00"},
    {"Ctrl+Enter (CSI u)", "\x1b[13;5u", "1C0A"},
    {"Ctrl+A (CSI u)", "\x1b[97;5u", "1E01"},
    {"Alt+A (CSI u)", "\x1b[97;3u", "1E00"},
    {"Shift+A (CSI u)", "\x1b[97;2u", "1E41"},
    {"Alt+U (modifyOtherKeys)", "\x1b[27;3;117~", "1600"},
    {"e acute (CSI u)", "\x1b[233u", "0082"},
};
INSTANTIATE_TEST_SUITE_P(Xterm, KeySequences, ::testing::ValuesIn(XtermCases));

// tmux and screen (TERM=screen*, tmux*) send xterm's sequences, with their
// own Home and End.
constexpr KeyCase TmuxCases[] = {
    {"Home", "\x1b[1~", "4700"},
    {"End", "\x1b[4~", "4F00"},
    {"F1", "\x1bOP", "3B00"},
    {"Alt+F4", "\x1b[1;3S", "6B00"},
    {"Ctrl+Home", "\x1b[1;5H", "7700"},
    {"Ctrl+Home as numbered key", "\x1b[1;5~", "7700"},
    {"Ctrl+End as numbered key", "\x1b[4;5~", "7500"},
    {"Shift+Tab", "\x1b[Z", "0F00"},
};
INSTANTIATE_TEST_SUITE_P(Tmux, KeySequences, ::testing::ValuesIn(TmuxCases));

// Here F1 to F5 are "\x1b[[" and a letter, so the second "[" must not end the sequence as a final
// byte. Pause is an accepted key whose word is 0000, while the unknown letter gives no key at all;
// the status tells them apart, not the key value.
constexpr KeyCase LinuxConsoleCases[] = {
    {"F1", "\x1b[[A", "3B00"},
    {"F2", "\x1b[[B", "3C00"},
    {"F5", "\x1b[[E", "3F00"},
    {"F6", "\x1b[17~", "4000"},
    {"Shift+F3", "\x1b[25~", "5600"},
    {"Shift+F4", "\x1b[26~", "5700"},
    {"Shift+F5", "\x1b[28~", "5800"},
    {"Shift+F8", "\x1b[32~", "5B00"},
    {"Shift+F10", "\x1b[34~", "5D00"},
    {"Home", "\x1b[1~", "4700"},
    {"End", "\x1b[4~", "4F00"},
    {"Pause", "\x1b[P", "0000"},
    {"an unknown F-key letter", "\x1b[[F", ""},
};
INSTANTIATE_TEST_SUITE_P(LinuxConsole, KeySequences, ::testing::ValuesIn(LinuxConsoleCases));

// The modifier sits in the last byte here, not in a parameter: "^" is Ctrl and "$" is Shift, so
// "\x1b[11^" is key 11, F1, with Ctrl. Lower-case arrow letters mean Ctrl after Esc O but Shift
// after Esc [. An Esc in front of a whole key sequence counts as Alt.
constexpr KeyCase RxvtCases[] = {
    {"Home", "\x1b[7~", "4700"},
    {"End", "\x1b[8~", "4F00"},
    {"Ctrl+Home", "\x1b[7^", "7700"},
    {"Ctrl+PgDn", "\x1b[6^", "7600"},
    {"Ctrl+F1", "\x1b[11^", "5E00"},
    {"Shift+F11", "\x1b[23$", "8700"},
    {"Ctrl+Up", "\x1bOa", "8D00"},
    {"Ctrl+Left", "\x1bOd", "7300"},
    {"Shift+Up", "\x1b[a", "4800"},
    {"Alt+Left, Esc before the sequence", "\x1b\x1b[D", "9B00"},
    {"Alt+F4, Esc before the sequence", "\x1b\x1b[14~", "6B00"},
};
INSTANTIATE_TEST_SUITE_P(Rxvt, KeySequences, ::testing::ValuesIn(RxvtCases));

// Some keys share a character and differ in the scan code, the high half of the word: Enter is
// 1C0D, Ctrl+J 240A, and keypad 7 is 4737 with the same low half, 37, as a typed "7".
constexpr KeyCase ControlCases[] = {
    {"Enter", "\r", "1C0D"},
    {"Tab", "\t", "0F09"},
    {"Backspace as DEL", "\x7f", "0E08"},
    {"Backspace as Ctrl+H", "\x08", "0E08"},
    {"Esc alone", "\x1b", "011B"},
    {"Ctrl+A", "\x01", "1E01"},
    {"Ctrl+C", "\x03", "2E03"},
    {"Ctrl+J", "\n", "240A"},
    {"Ctrl+Q", "\x11", "1011"},
    {"Ctrl+S", "\x13", "1F13"},
    {"Ctrl+Y", "\x19", "1519"},
    {"Ctrl+Z", "\x1a", "2C1A"},
    {"Ctrl+backslash", "\x1c", "2B1C"},
    {"Ctrl+]", "\x1d", "1B1D"},
    {"Ctrl+@", "\0"sv, "0300"},
    {"keypad Enter", "\x1bOM", "1C0D"},
    {"keypad 7", "\x1bOw", "4737"},
    {"keypad minus", "\x1bOm", "4A2D"},
};
INSTANTIATE_TEST_SUITE_P(Control, KeySequences, ::testing::ValuesIn(ControlCases));

// The high half is the scan code and the low half the character, so "a" and "A" are 1E61 and 1E41:
// one key, two characters.
constexpr KeyCase PrintableCases[] = {
    {"a", "a", "1E61"},          {"A", "A", "1E41"},
    {"u", "u", "1675"},          {"1", "1", "0231"},
    {"!", "!", "0221"},          {"space", " ", "3920"},
    {"tilde", "~", "297E"},      {"slash", "/", "352F"},
    {"backslash", "\\", "2B5C"}, {"a word", "Ab1", "1E41 3062 0231"},
};
INSTANTIATE_TEST_SUITE_P(Printable, KeySequences, ::testing::ValuesIn(PrintableCases));

// The digits stand in a literal of their own because a hexadecimal escape takes every hex digit
// that follows: "\x1b1" would be one escape, not Esc and "1". Esc [ and Esc O also begin
// sequences, so they are Alt+[ and Alt+O only when nothing follows.
constexpr KeyCase AltCases[] = {
    {"Alt+U", "\x1bu", "1600"},
    {"Alt+Shift+U is Alt+U", "\x1bU", "1600"},
    {"Alt+X", "\x1bx", "2D00"},
    {"Alt+1",
     "\x1b"
     "1",
     "7800"},
    {"Alt+0",
     "\x1b"
     "0",
     "8100"},
    {"Alt+minus", "\x1b-", "8200"},
    {"Alt+equals", "\x1b=", "8300"},
    {"Alt+Space", "\x1b ", "3920"},
    {"Alt+Enter", "\x1b\r", "1C00"},
    {"Alt+Backspace", "\x1b\x7f", "0E00"},
    {"Alt+Ctrl+A is Alt+A", "\x1b\x01", "1E00"},
    {"Esc twice", "\x1b\x1b", "011B 011B"},
    {"Esc before a character the PC has no Alt form of", "\x1b\xc3\xa9", "011B 0082"},
    {"Alt+[ alone", "\x1b[", "1A00"},
    {"Alt+O alone", "\x1bO", "1800"},
};
INSTANTIATE_TEST_SUITE_P(Alt, KeySequences, ::testing::ValuesIn(AltCases));

// A character outside ASCII becomes its code page byte with scan code 0: é is 0x82, so the key is
// 0082. The "a" after a malformed form shows that the decoder drops the bad bytes without taking
// the good one behind them; after a lone 0xC3 it must still arrive as 1E61.
constexpr KeyCase Utf8Cases[] = {
    {"e acute", "\xc3\xa9", "0082"},
    {"pound", "\xc2\xa3", "009C"},
    {"sharp s", "\xc3\x9f", "00E1"},
    {"light shade", "\xe2\x96\x91", "00B0"},
    {"no-break space", "\xc2\xa0", "00FF"},
    {"euro: not in the code page", "\xe2\x82\xac", ""},
    {"smiley: a glyph of a control code", "\xe2\x98\xba", ""},
    {"four-byte emoji", "\xf0\x9f\x98\x80", ""},
    {"a stray continuation byte",
     "\x80"
     "a",
     "1E61"},
    {"an overlong form",
     "\xc0\x80"
     "a",
     "1E61"},
    {"a surrogate",
     "\xed\xa0\x80"
     "a",
     "1E61"},
    {"a lead byte above U+10FFFF",
     "\xf5\x80\x80\x80"
     "a",
     "1E61"},
    {"a lead byte cut short by ASCII",
     "\xc3"
     "a",
     "1E61"},
};
INSTANTIATE_TEST_SUITE_P(Utf8, KeySequences, ::testing::ValuesIn(Utf8Cases));

// The trailing "a" proves that the dropped sequence ends exactly at its final byte: one byte too
// few would type a stray character, one too many would lose the "a". A control byte inside a
// sequence is not part of it, so 0x01 still arrives as Ctrl+A.
constexpr KeyCase DroppedCases[] = {
    {"an unknown numbered key",
     "\x1b[99~"
     "a",
     "1E61"},
    {"a device attributes answer",
     "\x1b[?1;2c"
     "a",
     "1E61"},
    {"a bracketed paste marker",
     "\x1b[200~"
     "a",
     "1E61"},
    {"an unknown final byte",
     "\x1b[1;5X"
     "a",
     "1E61"},
    {"a letter key with a count",
     "\x1b[2A"
     "a",
     "1E61"},
    {"sub-parameters",
     "\x1b[1:5A"
     "a",
     "1E61"},
    {"a sequence broken by a control byte", "\x1b[1\x01", "1E01"},
};
INSTANTIATE_TEST_SUITE_P(Dropped, KeySequences, ::testing::ValuesIn(DroppedCases));

// One answer of the decoder, bytes still arriving or not.
struct StepCase {
  const char* name;
  std::string_view bytes;
  bool moreMayFollow;
  KeyDecodeStatus status;
  // Compared only for Accepted and Rejected; a Partial answer uses no bytes, and DecodeStep does
  // not read its length.
  std::size_t length;
  std::uint16_t key;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << c.name;
}

// Calls DecodeKey once per case with default settings, so that lengths and Partial answers show,
// which the key lists of KeySequences hide.
class DecoderSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(DecoderSteps, AnswerAcceptedRejectedOrPartial) {
  const StepCase& c = GetParam();
  const KeyDecodeResult result = DecodeKey(AsBytes(c.bytes), c.moreMayFollow, {});
  EXPECT_EQ(result.status, c.status) << c.name;
  if (c.status != KeyDecodeStatus::Partial) {
    EXPECT_EQ(result.length, c.length) << c.name;
  }
  if (c.status == KeyDecodeStatus::Accepted) {
    EXPECT_EQ(Hex(result.key), Hex(c.key)) << c.name;
  }
}

constexpr auto Accepted = KeyDecodeStatus::Accepted;
constexpr auto Rejected = KeyDecodeStatus::Rejected;
constexpr auto Partial = KeyDecodeStatus::Partial;

// Several inputs appear twice, with and without more to come, as only that flag decides between
// waiting and answering. Two Esc bytes wait because "[D" could still make them Alt+Left. After the
// delay only the first is taken, so the next step can decode the second. With "u" behind them the
// first is Esc at once, and the other two bytes remain for Alt+U.
constexpr StepCase StepCases[] = {
    {"nothing yet", "", true, Partial, 0, 0},
    {"nothing at all", "", false, Partial, 0, 0},
    {"Esc, more may come", "\x1b", true, Partial, 0, 0},
    {"Esc after the delay", "\x1b", false, Accepted, 1, 0x011B},
    {"CSI begun", "\x1b[", true, Partial, 0, 0},
    {"CSI begun, then nothing", "\x1b[", false, Accepted, 2, 0x1A00},
    {"parameters begun", "\x1b[1;5", true, Partial, 0, 0},
    {"parameters, then nothing", "\x1b[1;5", false, Rejected, 5, 0},
    {"the Linux console's F-key prefix", "\x1b[[", true, Partial, 0, 0},
    {"Esc Esc, more may come", "\x1b\x1b", true, Partial, 0, 0},
    {"Esc Esc after the delay", "\x1b\x1b", false, Accepted, 1, 0x011B},
    {"half a UTF-8 character", "\xc3", true, Partial, 0, 0},
    {"half a UTF-8 character, then nothing", "\xc3", false, Rejected, 1, 0},
    {"two thirds of a UTF-8 character, then nothing", "\xe2\x96", false, Rejected, 2, 0},
    {"a key takes only its own bytes", "\x1b[Ax", true, Accepted, 3, 0x4800},
    {"Alt+letter takes two bytes", "\x1buv", true, Accepted, 2, 0x1600},
    {"Esc before Esc takes one byte", "\x1b\x1bu", true, Accepted, 1, 0x011B},
};
INSTANTIATE_TEST_SUITE_P(Steps, DecoderSteps, ::testing::ValuesIn(StepCases));

// 2 + 61 = 63 bytes, one below the 64 at which DecodeKey gives up. The table below holds a view of
// this string, so it must be defined first and live as long as the tests run.
const std::string SixtyThreeBytes = "\x1b[" + std::string(61, '1');

// A mouse report is Esc [ M and three raw bytes, six in all. "\x1b[M !" has five, so it waits or
// is dropped as a whole, and an "a" after the sixth byte is not taken.
const StepCase LongSequenceSteps[] = {
    {"63 bytes of a sequence wait for its end", SixtyThreeBytes, true, Partial, 0, 0},
    {"a mouse report begun waits for its three bytes", "\x1b[M !", true, Partial, 0, 0},
    {"a mouse report cut short is dropped", "\x1b[M !", false, Rejected, 5, 0},
    {"a mouse report takes six bytes", "\x1b[M !!a", true, Rejected, 6, 0},
};
INSTANTIATE_TEST_SUITE_P(LongSequences, DecoderSteps, ::testing::ValuesIn(LongSequenceSteps));

TEST(SkipSequenceRestTest, SkipsToTheFinalByteAndGivesUpAtAByteNoSequenceHolds) {
  // 64 bytes of an unfinished sequence are given up on, the caller told to skip.
  const std::string begun = "\x1b[" + std::string(62, '1');
  const KeyDecodeResult result = DecodeKey(AsBytes(begun), true, {});
  EXPECT_EQ(result.status, KeyDecodeStatus::Rejected);
  EXPECT_EQ(result.length, 64u);
  EXPECT_TRUE(result.sequenceContinues);
  // A sequence that has its final byte leaves nothing to skip. Were the flag set here, DecodeStep
  // would swallow the keys that follow.
  EXPECT_FALSE(DecodeKey(AsBytes("\x1b[1A"), true, {}).sequenceContinues);

  struct RestCase {
    std::string_view bytes;
    std::size_t length;
    // Length 0 occurs with both values: not ended for empty input, where the caller waits, and
    // ended when the first byte belongs to something new.
    bool ended;
  };
  const RestCase cases[] = {
      {"123;45~a", 7, true},   // up to and with the final byte
      {"12;3", 4, false},      // no end yet: everything is the sequence's
      {"12\ra", 2, true},      // a control byte ends it and is not taken
      {"\x1b[A", 0, true},     // so does an Esc that begins a key
      {"1\xc3\xa9", 1, true},  // and a byte above 126
      {"", 0, false},
  };
  for (const RestCase& c : cases) {
    const SequenceRest rest = SkipSequenceRest(AsBytes(c.bytes));
    EXPECT_EQ(rest.length, c.length) << c.bytes;
    EXPECT_EQ(rest.ended, c.ended) << c.bytes;
  }
}

// Sequences that are no key go whole, however long, and never arrive as
// typed characters; the key after them does.
const std::string LongUnfinished = "\x1b[" + std::string(298, '1') + "~a";
// 82 bytes before Enter: DecodeKey gives up on the first 64, SkipSequenceRest takes the remaining
// 18, and "\r" is left to be decoded.
const std::string GivenUpBeforeEnter = "\x1b[" + std::string(80, ';') + "\r";
// The first Esc is followed by a sequence that is no key, so it stays Esc itself and does not
// count as Alt.
const std::string AltBeforeLong = "\x1b\x1b[" + std::string(70, '9') + "~a";

// The table holds views of the strings above, which therefore have to be defined before it. The
// first case ends in "A", the letter of Up, but must not become 4800. The three bytes of an X10
// mouse report are taken unread, even when they look like é or Esc [ A. Paste markers are dropped
// while the text between them arrives as ordinary keys.
const KeyCase SwallowedCases[] = {
    {"a CSI sequence of 40 bytes",
     "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;1A"
     "a",
     "1E61"},
    {"digits past any key's parameter",
     "\x1b[1111111111111111111111111111~"
     "a",
     "1E61"},
    {"an unfinished sequence of 300 bytes, then its end", LongUnfinished, "1E61"},
    {"a given-up sequence ends before a control byte", GivenUpBeforeEnter, "1C0D"},
    {"an X10 mouse report",
     "\x1b[M !!"
     "a",
     "1E61"},
    {"a mouse report of high bytes",
     "\x1b[M\xff\xc3\xa9"
     "a",
     "1E61"},
    {"a mouse report whose bytes look like a key",
     "\x1b[M\x1b[A"
     "a",
     "1E61"},
    {"an SGR mouse report",
     "\x1b[<0;120;40M"
     "\x1b[<0;120;40m"
     "a",
     "1E61"},
    {"an urxvt mouse report",
     "\x1b[32;120;40M"
     "a",
     "1E61"},
    {"focus in and out",
     "\x1b[I"
     "\x1b[O"
     "a",
     "1E61"},
    {"bracketed paste markers around the text",
     "\x1b[200~"
     "ab"
     "\x1b[201~"
     "c",
     "1E61 3062 2E63"},
    // An Esc before a sequence that is no key stays the Esc key, long or short.
    {"Esc before a long sequence", AltBeforeLong, "011B 1E61"},
    {"Esc before a short one",
     "\x1b\x1b[99~"
     "a",
     "011B 1E61"},
};
INSTANTIATE_TEST_SUITE_P(Swallowed, KeySequences, ::testing::ValuesIn(SwallowedCases));

// Every control byte, as the PC keyboard gives it: Ctrl+letter is the
// letter key's scan code with the character 1..26. The field editor's
// WordStar keys (Ctrl+D, E, F, G, T, U, V, X, ...) are among them.
TEST(ControlKeysTest, EveryControlByteIsItsPcKey) {
  // The index is the input byte, so the order of the entries matters. The low half of each word
  // equals that byte, and the high half is the scan code.
  const char* const expected[32] = {
      "0300",                                                  // Ctrl+@
      "1E01", "3002", "2E03", "2004", "1205", "2106", "2207",  // Ctrl+A..G
      "0E08",                                                  // Ctrl+H: Backspace
      "0F09",                                                  // Tab
      "240A", "250B", "260C",                                  // Ctrl+J..L
      "1C0D",                                                  // Enter
      "310E", "180F", "1910", "1011", "1312", "1F13", "1414",  // Ctrl+N..T
      "1615", "2F16", "1117", "2D18", "1519", "2C1A",          // Ctrl+U..Z
      "011B",                                                  // Esc
      "2B1C", "1B1D", "071E", "0C1F",                          // Ctrl+\ ] ^ _
  };
  for (int byte = 0; byte < 32; ++byte) {
    // The count constructor keeps byte 0 as a string of length one. Built from a C string it would
    // be empty, and KeysOf would return no key.
    const std::string input(1, static_cast<char>(byte));
    EXPECT_EQ(KeysOf(input), expected[byte]) << "control byte " << byte;
  }
}

// The setting adds one more byte for Backspace and takes none away: with 0x15, that byte gives
// 0E08 instead of Ctrl+U's 1615, and Ctrl+H still works.
TEST(KeyDecoderSettingsTest, TheEraseCharacterIsBackspaceAlongsideDelAndCtrlH) {
  KeyDecoderSettings settings;
  settings.eraseCharacter = 0x08;
  EXPECT_EQ(KeysOf("\x08\x7f", settings), "0E08 0E08");
  settings.eraseCharacter = 0x15;  // stty erase ^U
  EXPECT_EQ(KeysOf("\x15\x08", settings), "0E08 0E08");
  // Taken as a real character, 0 would turn Ctrl+@ into Backspace; the test expects 0300.
  settings.eraseCharacter = 0;  // no erase character at all
  EXPECT_EQ(KeysOf("\0\x7f"sv, settings), "0300 0E08");
  settings.eraseCharacter = '#';  // an old-style printable erase stays a character
  EXPECT_EQ(KeysOf("#", settings), "0423");
}

// With no locale table set either, both bytes of é are dropped and only the "a" is left.
TEST(KeyDecoderSettingsTest, WithoutUtf8HighBytesAreDropped) {
  KeyDecoderSettings settings;
  settings.utf8 = false;
  EXPECT_EQ(KeysOf("\xc3\xa9"
                   "a",
                   settings),
            "1E61");
}

// Outside UTF-8 a byte above 127 is the locale's character, as code page
// 437 has it: Latin-1's é (0xE9) is 0x82, ß (0xDF) 0xE1, ¤ (0xA4) is not in
// the code page and is dropped, and so is a byte the locale leaves empty.
TEST(KeyDecoderSettingsTest, OutsideUtf8BytesAreTheLocalesCharacters) {
  // Entry 0 is byte 0x80, so é, byte 0xE9, is entry 0x69.
  char32_t latin1[128];
  // Latin-1 bytes have the same numbers as their Unicode characters, so the table starts as the
  // identity.
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  latin1[0xFF - 0x80] = 0;  // as if the locale had nothing there
  KeyDecoderSettings settings;
  settings.utf8 = false;
  // The settings refer to this array: the entry changed further down takes effect without a new
  // assignment. The array must therefore outlive their use.
  settings.localeCharacters = latin1;
  // Esc before é gives 011B 0082, two keys, since é has no Alt form; 0xA4 and 0xFF add nothing to
  // the list.
  EXPECT_EQ(KeysOf("\xe9\xdf\xa4\xff\x1b\xe9"
                   "a",
                   settings),
            "0082 00E1 011B 0082 1E61");
  // A glyph of the control codes typed as a character stays no key.
  latin1[0xE9 - 0x80] = U'\u263A';
  // U+263A is byte 0x01 in the code page, which as a key word would carry a control character; the
  // UTF-8 smiley is dropped in the same way.
  EXPECT_EQ(KeysOf("\xe9", settings), "");
}

}  // namespace
}  // namespace quentaro::platform
