// Loads arbitrary bytes as the data file and saves them back.
#include <cstring>

#include "core/option_store.h"
#include "fuzz_support.h"

using namespace quentaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteFile(fuzzing::FuzzDriveRoot + "/KELMAR.DAT", data, size);
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  LoadOptionStore();
  // Every text must read within its own record, whatever its length byte says.
  size_t total = 0;
  for (const OptionEntry& option : OptionStore.options) total += option.description.View().size();
  for (const OptionSet& set : OptionStore.sets) total += set.name.View().size();
  if (total > 26 * 29 + 10 * 20) abort();
  SaveOptionStore();
  return 0;
}
