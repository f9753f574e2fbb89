// Arbitrary text as the help source: the compiler either refuses it with a
// line inside the text, or gives a file whose every record is whole.
#include <cstdlib>
#include <string_view>

#include "help/help_format.h"
#include "help/help_source.h"

using namespace quentaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const HelpCompileResult result = CompileHelpSource(source);
  if (result.ok) {
    if (result.file.empty() || result.file.size() % HelpRecordSize != 0) abort();
  } else if (result.error.empty() || result.errorLine < 0 ||
             static_cast<std::size_t>(result.errorLine) > size + 1) {
    abort();
  }
  return 0;
}
