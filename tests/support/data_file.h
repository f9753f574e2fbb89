// The bytes of a data file, built record by record for the tests and the
// demo drive: 26 option records of 32 bytes (flag, reserved byte, counted
// description of capacity 29), then 10 set records of 47 bytes (counted name
// of capacity 20, one flag byte per letter A..Z). Header only, so that the
// end-to-end tests, which do not link the program's modules, build the same
// bytes.
//
//   DataFile().Option('A', true, "Mouse").Set(3, "Games", "BD").Bytes()
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quentaro::testing_support {

class DataFile {
 public:
  static constexpr std::size_t OptionSize = 32;
  static constexpr std::size_t SetSize = 47;
  static constexpr std::size_t OptionsSize = 26 * OptionSize;      // 832
  static constexpr std::size_t Size = OptionsSize + 10 * SetSize;  // 1302
  static constexpr std::size_t DescriptionCapacity = 29;
  static constexpr std::size_t NameCapacity = 20;

  // Where the record of a letter "A".."Z" and of set number 0..9 begins.
  static constexpr std::size_t OptionAt(char letter) {
    return OptionSize * static_cast<std::size_t>(letter - 'A');
  }
  static constexpr std::size_t SetAt(int number) {
    return OptionsSize + SetSize * static_cast<std::size_t>(number);
  }
  // Where the counted texts begin (their length byte): a letter's
  // description, a set's name.
  static constexpr std::size_t DescriptionAt(char letter) { return OptionAt(letter) + 2; }
  static constexpr std::size_t NameAt(int number) { return SetAt(number); }
  // The byte of a set that holds the flag of a letter.
  static constexpr std::size_t SetFlagAt(int number, char letter) {
    return SetAt(number) + 1 + NameCapacity + static_cast<std::size_t>(letter - 'A');
  }

  // Every option off and undescribed, every set unnamed and all off: the
  // file a fresh store saves.
  DataFile() : bytes_(Size, '\0') {}

  // A file whose every byte is the same: one that differs from a fresh one
  // (and from one of another byte) everywhere.
  static DataFile EveryByte(std::uint8_t byte) {
    DataFile file;
    file.bytes_.assign(Size, static_cast<char>(byte));
    return file;
  }

  // The bytes of a file as it is, to change some of them.
  static DataFile From(const std::string& bytes) {
    DataFile file;
    file.bytes_ = bytes;
    file.size_ = bytes.size();
    if (file.bytes_.size() < Size) file.bytes_.resize(Size, '\0');
    return file;
  }

  // A file whose every byte differs from its neighbours (byte i is
  // start + step * i, modulo 256), cut or grown to size: with the lengths
  // set (DescriptionLength, NameLength) a file whose reserved bytes and
  // remnants after the texts all show where they went.
  static DataFile Pattern(std::uint8_t step, std::uint8_t start, std::size_t size = Size) {
    DataFile file;
    file.bytes_.resize(size < Size ? Size : size);
    for (std::size_t i = 0; i < file.bytes_.size(); ++i) {
      file.bytes_[i] = static_cast<char>((start + step * i) & 0xFF);
    }
    file.size_ = size;
    return file;
  }

  // The flag written as the program writes it (1 or 0) and the description;
  // the reserved byte stays as it was. Texts are cut to their capacity; the
  // bytes after a text's length keep what they held, as in the store.
  DataFile& Option(char letter, bool on, std::string_view description = {}) {
    Flag(letter, on ? 1 : 0);
    return Description(letter, description);
  }
  // Any flag byte, as another program may have left it.
  DataFile& Flag(char letter, std::uint8_t byte) {
    bytes_[OptionAt(letter)] = static_cast<char>(byte);
    return *this;
  }
  DataFile& Reserved(char letter, std::uint8_t byte) {
    bytes_[OptionAt(letter) + 1] = static_cast<char>(byte);
    return *this;
  }
  DataFile& Description(char letter, std::string_view text) {
    PutCounted(DescriptionAt(letter), text, DescriptionCapacity);
    return *this;
  }

  // The length byte alone: the characters are what the bytes hold. A
  // length beyond the capacity is a damaged file's.
  DataFile& DescriptionLength(char letter, std::uint8_t length) {
    bytes_[DescriptionAt(letter)] = static_cast<char>(length);
    return *this;
  }

  // The set's name and its flags: 1 for each letter of `on`, 0 for the others.
  DataFile& Set(int number, std::string_view name, std::string_view on = {}) {
    Name(number, name);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      SetFlag(number, letter, on.find(letter) == std::string_view::npos ? 0 : 1);
    }
    return *this;
  }
  DataFile& Name(int number, std::string_view name) {
    PutCounted(NameAt(number), name, NameCapacity);
    return *this;
  }
  DataFile& NameLength(int number, std::uint8_t length) {
    bytes_[NameAt(number)] = static_cast<char>(length);
    return *this;
  }
  DataFile& SetFlag(int number, char letter, std::uint8_t byte) {
    bytes_[SetFlagAt(number, letter)] = static_cast<char>(byte);
    return *this;
  }

  // The file's bytes: Size of them, unless From or Pattern gave another size.
  std::string Bytes() const { return bytes_.substr(0, size_); }

 private:
  // A counted text: its length byte and its characters, cut to the
  // capacity. The bytes after them keep what they held, as in the store.
  void PutCounted(std::size_t at, std::string_view text, std::size_t capacity) {
    const std::size_t length = text.size() < capacity ? text.size() : capacity;
    bytes_[at] = static_cast<char>(length);
    bytes_.replace(at + 1, length, text.substr(0, length));
  }

  std::string bytes_;
  std::size_t size_ = Size;
};

}  // namespace quentaro::testing_support
