#pragma once

#include <string>
#include <vector>

namespace test {
// Returns the shared list by reference, so callers can clear it.
std::vector<std::string> &SerialWrites();
} // namespace test
