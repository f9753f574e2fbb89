// A length-prefixed text of fixed capacity: one length byte, then N character
// bytes. Records that hold these are written to disk byte for byte, so the
// layout (and nothing else) is what sizeof() reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quentaro {

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a counted string holds 1 to 255 characters");

  std::uint8_t length = 0;
  char chars[N] = {};

  CountedString() = default;
  // Implicit on purpose: assigning a longer text cuts it to N characters,
  // exactly as the fixed-capacity texts of the data file behave.
  CountedString(std::string_view text) { Assign(text); }    // NOLINT
  CountedString(const char* text) { Assign(text); }         // NOLINT
  CountedString(const std::string& text) { Assign(text); }  // NOLINT
  template <std::size_t M>
  CountedString(const CountedString<M>& other) {  // NOLINT
    Assign(other.View());
  }

  static constexpr std::size_t Capacity() { return N; }

  // Replaces the text; bytes after the new length keep what they held.
  void Assign(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    if (n > 0) std::memmove(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }

  // A stored length byte may exceed N (a damaged data file); reading never
  // goes past the record's own bytes.
  std::size_t Length() const { return std::min<std::size_t>(length, N); }
  bool Empty() const { return Length() == 0; }
  std::string_view View() const { return {chars, Length()}; }
  std::string Str() const { return std::string(View()); }

  // Character at 1-based position i, as an unsigned code (0 outside the text).
  std::uint8_t At(std::size_t i) const {
    return (i >= 1 && i <= Length()) ? static_cast<std::uint8_t>(chars[i - 1]) : 0;
  }

  void Append(std::string_view text) { Assign(Str().append(text)); }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.View() == b.View();
  }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
};

static_assert(sizeof(CountedString<29>) == 30);
static_assert(sizeof(CountedString<20>) == 21);
static_assert(sizeof(CountedString<255>) == 256);

}  // namespace quentaro
