/*
 * Walks two JSON reports in step and gathers the places where they part. CompareReports starts the
 * recursion at the root with an empty path; each level extends the path and appends to the same
 * vector, so differences come out in the order of the walk.
 */
#include "Tools/LegacyHookSim/Qemu/ReportComparison.h"

#include <algorithm>

namespace lhs {
namespace {

std::string Joined(const std::string &path, const std::string &key) {
  return path.empty() ? key : path + "." + key;
}

void Compare(const Json &simulator, const Json &firmware, const std::string &path,
             std::vector<ReportDifference> &differences) {
  if (simulator.is_object() && firmware.is_object()) {
    for (const auto &[key, value] : firmware.items()) {
      // Keys only one report has are passed over; the test also keeps the const operator[] from a
      // missing key.
      if (simulator.contains(key))
        Compare(simulator[key], value, Joined(path, key), differences);
    }
    return;
  }
  if (simulator.is_array() && firmware.is_array()) {
    const size_t common = std::min(simulator.size(), firmware.size());
    // With lists of 3 and 2 elements, [0] and [1] are compared and [2] is listed with no firmware
    // value.
    for (size_t i = 0; i < std::max(simulator.size(), firmware.size()); ++i) {
      const std::string element = path + "[" + std::to_string(i) + "]";
      if (i < common)
        Compare(simulator[i], firmware[i], element, differences);
      else if (i < simulator.size())
        differences.push_back({element, simulator[i], std::nullopt});
      else
        differences.push_back({element, std::nullopt, firmware[i]});
    }
    return;
  }
  // Values of different kinds, such as a list against an object, also end here as one difference.
  if (simulator != firmware)
    differences.push_back({path, simulator, firmware});
}

std::string Shown(const std::optional<Json> &value) {
  return value ? value->dump(-1, ' ', false, Json::error_handler_t::replace) : "absent";
}

} // namespace

std::vector<ReportDifference> CompareReports(const Json &simulator, const Json &firmware) {
  std::vector<ReportDifference> differences;
  Compare(simulator, firmware, "", differences);
  return differences;
}

std::string DifferenceText(const ReportDifference &difference) {
  return difference.path + ": simulator " + Shown(difference.simulator) + ", firmware " +
         Shown(difference.firmware);
}

} // namespace lhs
