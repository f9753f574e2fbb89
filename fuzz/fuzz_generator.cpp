// Generates CONFIG.SYS from an arbitrary template under arbitrary options.
#include <cstring>

#include "core/generator.h"
#include "core/option_store.h"
#include "fuzz_support.h"

using namespace quentaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  // The first four bytes choose the option states, the rest is the template.
  uint32_t states = 0;
  const size_t head = size < 4 ? size : 4;
  std::memcpy(&states, data, head);
  for (int i = 0; i < OptionCount; ++i) OptionStore.options[i].flag = (states >> i) & 1;
  fuzzing::WriteFile(fuzzing::FuzzDriveRoot + "/CONFIG.OPT", data + head, size - head);
  GenerateConfigFile("CONFIG.SYS");

  DecideLine(std::string(reinterpret_cast<const char*>(data + head), size - head),
             CurrentOptionStates());
  return 0;
}
