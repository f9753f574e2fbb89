// Compiles the readable help source into the help file of 48-byte records.
//
//   help_compiler SOURCE OUTPUT
//
// A source that would not show as written (a line wider than the help
// window, a page over its rows, a mark left open) is refused with its line
// number, and no output is written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "help/help_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: help_compiler SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::stringstream source;
  source << in.rdbuf();
  const quentaro::HelpCompileResult result = quentaro::CompileHelpSource(source.str());
  if (!result.ok) {
    std::cerr << argv[1] << ":";
    if (result.errorLine > 0) std::cerr << result.errorLine << ":";
    std::cerr << " " << result.error << "\n";
    return 1;
  }
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(result.file.data(), static_cast<std::streamsize>(result.file.size()));
    if (!out.flush()) {
      std::cerr << argv[2] << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
