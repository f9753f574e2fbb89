// Writes a data file from words on the command line, with the tests' data
// file builder, for the scripts that need one (the demo drive, the terminal
// tests):
//
//   make_data_file [--edit] FILE WORD...
//
//   A+  A-           option A on or off (its description stays)
//   A+:TEXT A-:TEXT  the same with the description TEXT
//   3=NAME:LETTERS   set 3 named NAME, with the options of LETTERS on
//
// The file starts as a fresh store's (every option off and undescribed,
// every set unnamed), or with --edit as FILE holds it. Exit status 2 on a
// word it does not know or a file it cannot read or write.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/data_file.h"

namespace {

using quentaro::testing_support::DataFile;

bool IsLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

bool Apply(DataFile& file, std::string_view word) {
  if (word.size() >= 2 && IsLetter(word[0]) && (word[1] == '+' || word[1] == '-')) {
    const bool on = word[1] == '+';
    if (word.size() == 2) {
      file.Flag(word[0], on ? 1 : 0);
      return true;
    }
    if (word[2] != ':') return false;
    file.Option(word[0], on, word.substr(3));
    return true;
  }
  const std::size_t colon = word.rfind(':');
  if (word.size() >= 2 && word[0] >= '0' && word[0] <= '9' && word[1] == '=' &&
      colon != std::string_view::npos && colon >= 2) {
    const std::string_view letters = word.substr(colon + 1);
    for (const char c : letters) {
      if (!IsLetter(c)) return false;
    }
    file.Set(word[0] - '0', word.substr(2, colon - 2), letters);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  const bool edit = next < argc && std::string_view(argv[next]) == "--edit";
  if (edit) ++next;
  if (next >= argc) {
    std::cerr << "usage: make_data_file [--edit] FILE WORD...\n";
    return 2;
  }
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
  for (; next < argc; ++next) {
    if (!Apply(file, argv[next])) {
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
  return 0;
}
