#include "support/editor_support.h"

#include "core/option_store.h"

namespace quentaro::fake {

std::string OnLetters() {
  std::string on;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (OptionOf(letter).flag != 0) on += letter;
  }
  return on;
}

}  // namespace quentaro::fake
