// Helpers for tests of the option editor and its menus.
#pragma once

#include <string>

namespace quentaro::fake {

// The letters of the options that are on, in order ("ABF").
std::string OnLetters();

}  // namespace quentaro::fake
