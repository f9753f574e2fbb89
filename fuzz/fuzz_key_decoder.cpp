// Feeds arbitrary terminal bytes to the key decoder. Besides crashes and
// undefined behaviour it checks what the input loop relies on: every answer
// that is not Partial takes between 1 and all of the bytes, nothing is
// Partial once no more can come, and an answer given while bytes were still
// arriving is the answer the whole input gets (no key changes its mind);
// a sequence is given up on only when rejected and 64 bytes long or more,
// and skipping its rest takes only bytes a sequence holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/key_decoder.h"

using namespace quentaro::platform;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameAnswer(const KeyDecodeResult& a, const KeyDecodeResult& b) {
  return a.status == b.status && a.length == b.length &&
         (a.status != KeyDecodeStatus::Accepted || a.key == b.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  KeyDecoderSettings settings;
  settings.eraseCharacter = (data[0] & 1) != 0 ? 0x08 : 0x7F;
  settings.utf8 = (data[0] & 2) == 0;
  // Outside UTF-8, with or without the locale's characters (Latin-1 here).
  char32_t latin1[128];
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  if ((data[0] & 4) != 0) settings.localeCharacters = latin1;
  std::span<const std::uint8_t> rest(data + 1, size - 1);

  bool insideSequence = false;
  while (!rest.empty()) {
    if (insideSequence) {
      const SequenceRest skipped = SkipSequenceRest(rest);
      Check(skipped.length <= rest.size());
      Check(skipped.ended || skipped.length == rest.size());
      for (std::size_t i = 0; i + 1 < skipped.length; ++i)
        Check(rest[i] >= 0x20 && rest[i] <= 0x3F);
      insideSequence = !skipped.ended;
      rest = rest.subspan(skipped.length);
      continue;
    }
    const KeyDecodeResult whole = DecodeKey(rest, true, settings);
    // The same key seen as it arrived, byte by byte.
    for (std::size_t prefix = 1; prefix < rest.size() && prefix <= 32; ++prefix) {
      const KeyDecodeResult early = DecodeKey(rest.first(prefix), true, settings);
      if (early.status != KeyDecodeStatus::Partial) {
        Check(SameAnswer(early, whole));
        break;
      }
    }
    KeyDecodeResult result = whole;
    if (result.status == KeyDecodeStatus::Partial) {
      result = DecodeKey(rest, false, settings);
      Check(result.status != KeyDecodeStatus::Partial);
    }
    Check(result.length >= 1 && result.length <= rest.size());
    if (result.sequenceContinues) {
      Check(result.status == KeyDecodeStatus::Rejected && result.length >= 64);
      insideSequence = true;
    }
    if (result.status == KeyDecodeStatus::Accepted && (result.key & 0xFF) >= 0x80) {
      // A typed character of the upper half comes from its Unicode form.
      const char32_t character = Cp437ToUnicode(static_cast<std::uint8_t>(result.key & 0xFF));
      Check(UnicodeToCp437(character) == (result.key & 0xFF));
    }
    rest = rest.subspan(result.length);
  }
  return 0;
}
