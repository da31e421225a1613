/*
 * Turns the texts of three command-line options into checked values. Their numbers all pass
 * through Number, which bounds them before a caller narrows them, and each refusal is a BadInput
 * that opens with the option and its text as given. ParseInvokeRequest splits at the first colon,
 * then at commas, and gives each piece to SetRegister, which writes into the request's registers
 * and leaves the unnamed ones at their defaults.
 */
#include "Tools/LegacyHookSim/Parsing/InvokeOption.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/ToolSupport/NumberText.h"

namespace lhs {
namespace {

// The vector table's entries that the installer hooks.
constexpr uint64_t kVectorCount = 0x20;

[[noreturn]] void RefuseOption(const std::string &option, const std::string &reason) {
  throw BadInput(option + ": " + reason);
}

uint64_t Number(std::string_view text, uint64_t max, const std::string &option,
                const std::string &what) {
  const tools::UnsignedText number = tools::ReadUnsigned(text);
  if (!number.value && !number.tooLarge)
    RefuseOption(option, what + " \"" + std::string(text) + "\" is not a decimal or 0x-hex number");
  // tooLarge is tested first because value may be empty then; past the check above, at least one
  // of the two is set.
  if (number.tooLarge || *number.value > max)
    RefuseOption(option, what + " " + std::string(text) + " is out of range (at most " +
                             HexText(max) + ")");
  return *number.value;
}

void SetRegister(sim::RealModeRegisters &registers, std::string_view assignment,
                 std::vector<bool> &named, const std::string &option) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos)
    RefuseOption(option, "\"" + std::string(assignment) + "\" is not REG=VALUE");
  const std::string_view name = assignment.substr(0, equals);
  const auto found = std::find(sim::kRegisterNames.begin(), sim::kRegisterNames.end(), name);
  if (found == sim::kRegisterNames.end())
    RefuseOption(option, "unknown register \"" + std::string(name) +
                             "\" (ax bx cx dx si di bp ds es flags)");
  const auto index = static_cast<size_t>(found - sim::kRegisterNames.begin());
  // The flags are shared by all assignments of one request, so ax=1,ax=1 is refused even though
  // the values agree.
  if (named[index])
    RefuseOption(option, "register " + std::string(name) + " is given twice");
  named[index] = true;
  registers.values[index] = static_cast<uint16_t>(
      Number(assignment.substr(equals + 1), 0xFFFF, option, std::string(name)));
}

} // namespace

InvokeRequest ParseInvokeRequest(const std::string &text) {
  const std::string option = "--invoke " + text;
  const std::string_view whole = text;
  const size_t colon = whole.find(':');
  InvokeRequest request;
  // Without a colon, npos makes substr take the whole text. The maximum of 0x1F keeps the cast to
  // 8 bits lossless.
  request.vector =
      static_cast<uint8_t>(Number(whole.substr(0, colon), kVectorCount - 1, option, "vector"));
  if (colon == std::string_view::npos)
    return request;
  std::vector<bool> named(sim::kRegisterCount, false);
  std::string_view rest = whole.substr(colon + 1);
  // For 0x1C:ax=1,bx=0x20 the passes see ax=1, then bx=0x20. An empty piece, as after a trailing
  // comma or a bare colon, still reaches SetRegister and is refused for lacking an equals sign.
  while (true) {
    const size_t comma = rest.find(',');
    SetRegister(request.registers, rest.substr(0, comma), named, option);
    if (comma == std::string_view::npos)
      break;
    rest.remove_prefix(comma + 1);
  }
  return request;
}

uint64_t ParseIdleTicks(const std::string &text) {
  const uint64_t ticks = Number(text, kMaxIdleTicks, "--idle-ticks " + text, "count");
  if (ticks == 0)
    RefuseOption("--idle-ticks " + text, "count must be at least 1");
  return ticks;
}

uint64_t ParseInvokeLimit(const std::string &text) {
  // Bounded only by 64 bits, unlike the idle count.
  const uint64_t limit = Number(text, UINT64_MAX, "--invoke-limit " + text, "count");
  if (limit == 0)
    RefuseOption("--invoke-limit " + text, "count must be at least 1");
  return limit;
}

} // namespace lhs
