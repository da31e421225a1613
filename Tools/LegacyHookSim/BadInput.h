// A scenario the tool refuses: malformed JSON, a missing file, a value that
// breaks the format. The message names the key path of the fault.
#pragma once

#include <stdexcept>
#include <string>

namespace lhs {

class BadInput : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

} // namespace lhs
