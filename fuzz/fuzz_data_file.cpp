// Loads arbitrary bytes as the data file and saves them back. The saved file
// is known from the input: the 832 option bytes as far as the input has
// them, then the 470 set bytes when the input goes past the options, every
// byte the input lacks zero, and nothing after byte 1302.
#include <cstring>
#include <string>

#include "core/option_store.h"
#include "fuzz_support.h"

using namespace quentaro;
using fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::FuzzDriveRoot + "/KELMAR.DAT";
  fuzzing::WriteFile(path, data, size);
  std::memset(static_cast<void*>(&OptionStore), 0, sizeof OptionStore);
  LoadOptionStore();
  Check(DataFileName == "C:\\KELMAR.DAT");

  std::string expected(sizeof OptionStore, '\0');
  const std::string input(reinterpret_cast<const char*>(data), size);
  expected.replace(0, std::min<size_t>(size, OptionsBytes), input, 0, OptionsBytes);
  if (size > OptionsBytes) {
    expected.replace(OptionsBytes, std::min<size_t>(size - OptionsBytes, SetsBytes), input,
                     OptionsBytes, SetsBytes);
  }
  // The store holds the image as loaded, whatever its length bytes say.
  Check(std::memcmp(&OptionStore, expected.data(), expected.size()) == 0);
  size_t total = 0;
  for (const OptionEntry& option : OptionStore.options) total += option.description.View().size();
  for (const OptionSet& set : OptionStore.sets) total += set.name.View().size();
  Check(total <= 26 * 29 + 10 * 20);

  SaveOptionStore();
  Check(fuzzing::ReadFile(path) == expected);
  return 0;
}
