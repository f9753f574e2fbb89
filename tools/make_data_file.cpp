// Writes a data file from words on the command line, with the tests' data
// file builder, for the scripts that need one (the demo drive, the terminal
// tests):
//
//   make_data_file [--edit] [--free LIST] FILE WORD...
//
//   A+  A-           option A on or off (its description stays)
//   A+:TEXT A-:TEXT  the same with the description TEXT
//   A:TEXT           the description TEXT alone (the flag stays; A: empties it)
//   3=NAME:LETTERS   set 3 named NAME, with the options of LETTERS on
//
// A TEXT or NAME is taken byte for byte (the PC's code page: "\x82" is é)
// and cut to its field. The file starts as a fresh store's (every option off
// and undescribed, every set unnamed), or with --edit as FILE holds it.
// With --free, each text a word writes adds a line "FIRST LAST" to LIST:
// the offsets (from 0, both included) of the bytes after the text that its
// field leaves over, which keep what they held and carry no meaning (FIRST
// is LAST + 1 for a text that fills its field). Exit status 2 on a word it
// does not know or a file it cannot read or write.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/data_file.h"

namespace {

using quentaro::testing_support::DataFile;

bool IsLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// The bytes a counted text at `at` leaves over in its field.
struct FreeRange {
  std::size_t first, last;
};
FreeRange LeftOver(std::size_t at, std::string_view text, std::size_t capacity) {
  return {at + 1 + std::min(text.size(), capacity), at + capacity};
}

bool Apply(DataFile& file, std::string_view word, std::vector<FreeRange>& free) {
  if (word.size() >= 2 && IsLetter(word[0]) && word[1] == ':') {
    const std::string_view text = word.substr(2);
    file.Description(word[0], text);
    free.push_back(LeftOver(DataFile::DescriptionAt(word[0]), text, DataFile::DescriptionCapacity));
    return true;
  }
  if (word.size() >= 2 && IsLetter(word[0]) && (word[1] == '+' || word[1] == '-')) {
    const bool on = word[1] == '+';
    if (word.size() == 2) {
      file.Flag(word[0], on ? 1 : 0);
      return true;
    }
    if (word[2] != ':') return false;
    const std::string_view text = word.substr(3);
    file.Option(word[0], on, text);
    free.push_back(LeftOver(DataFile::DescriptionAt(word[0]), text, DataFile::DescriptionCapacity));
    return true;
  }
  const std::size_t colon = word.rfind(':');
  if (word.size() >= 2 && word[0] >= '0' && word[0] <= '9' && word[1] == '=' &&
      colon != std::string_view::npos && colon >= 2) {
    const std::string_view letters = word.substr(colon + 1);
    for (const char c : letters) {
      if (!IsLetter(c)) return false;
    }
    const int number = word[0] - '0';
    const std::string_view name = word.substr(2, colon - 2);
    file.Set(number, name, letters);
    free.push_back(LeftOver(DataFile::NameAt(number), name, DataFile::NameCapacity));
    return true;
  }
  return false;
}

int Usage() {
  std::cerr << "usage: make_data_file [--edit] [--free LIST] FILE WORD...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  const bool edit = next < argc && std::string_view(argv[next]) == "--edit";
  if (edit) ++next;
  std::string freeList;
  if (next < argc && std::string_view(argv[next]) == "--free") {
    if (next + 1 >= argc || argv[next + 1][0] == '\0') return Usage();
    freeList = argv[next + 1];
    next += 2;
  }
  if (next >= argc) return Usage();
  const std::string path = argv[next++];

  DataFile file;
  if (edit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::cerr << "make_data_file: " << path << ": cannot be read\n";
      return 2;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() != DataFile::Size) {
      std::cerr << "make_data_file: " << path << ": is no whole data file\n";
      return 2;
    }
    file = DataFile::From(bytes);
  }
  std::vector<FreeRange> free;
  for (; next < argc; ++next) {
    if (!Apply(file, argv[next], free)) {
      std::cerr << "make_data_file: a word it does not know: " << argv[next] << "\n";
      return 2;
    }
  }

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << file.Bytes();
  out.close();
  if (!out) {
    std::cerr << "make_data_file: " << path << ": cannot be written\n";
    return 2;
  }
  if (!freeList.empty()) {
    std::ofstream list(freeList, std::ios::app);
    for (const FreeRange& range : free) list << range.first << ' ' << range.last << '\n';
    list.close();
    if (!list) {
      std::cerr << "make_data_file: " << freeList << ": cannot be written\n";
      return 2;
    }
  }
  return 0;
}
