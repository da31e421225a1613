// Numbers as the tools take them on the command line: decimal, or 0x and
// hex digits; the whole text must be the number.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tools {

struct UnsignedText {
  std::optional<uint64_t> value;
  // Written as a number, but beyond 64 bits: "out of range", not "no number".
  bool tooLarge = false;
};

inline UnsignedText ReadUnsigned(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || end != text.data() + text.size())
    return {};
  if (error == std::errc::result_out_of_range)
    return {std::nullopt, true};
  if (error != std::errc())
    return {};
  return {value, false};
}

} // namespace tools
