// A broken hardware rule as the report gives it: the same entry of the
// machine's one breach log, whoever caused it.
#include "Tools/LegacyHookSim/HexText.h"
#include "Tools/LegacyHookSim/Reporting/Renderers.h"

namespace lhs {

Json RenderBreachesJson(const std::vector<sim::RuleBreach> &breaches) {
  Json list = Json::array();
  for (const sim::RuleBreach &breach : breaches) {
    Json access = nullptr;
    if (breach.access) {
      access = {{"kind", sim::KindName(breach.access->kind)},
                {"address", HexText(breach.access->address)},
                {"width", breach.access->width},
                {"value", HexText(breach.access->value, breach.access->width / 4)}};
    }
    list.push_back({{"device", breach.device},
                    {"rule", breach.rule},
                    {"access", access},
                    {"count", breach.count}});
  }
  return list;
}

void RenderBreachesText(const std::vector<sim::RuleBreach> &breaches, const char *indent,
                        std::ostream &out) {
  for (const sim::RuleBreach &breach : breaches) {
    out << indent << "rule broken: " << sim::Describe(breach);
    if (breach.count > 1)
      out << " (" << breach.count << " times)";
    out << "\n";
  }
}

} // namespace lhs
