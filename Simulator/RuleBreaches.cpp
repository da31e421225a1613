#include "Simulator/RuleBreaches.h"

namespace sim {

std::string ToString(const RuleBreach &breach) {
  return breach.rule + " (after " + std::to_string(breach.place.bus) + " port/MMIO and " +
         std::to_string(breach.place.memory) + " memory accesses)";
}

void RuleBreaches::Record(std::string rule, TracePlace place) {
  std::lock_guard lock(mutex_);
  entries_.push_back({{std::move(rule), place}});
}

size_t RuleBreaches::Expect(std::string_view text) {
  std::lock_guard lock(mutex_);
  size_t marked = 0;
  for (Entry &entry : entries_) {
    if (!entry.expected && entry.breach.rule.find(text) != std::string::npos) {
      entry.expected = true;
      ++marked;
    }
  }
  return marked;
}

std::vector<RuleBreach> RuleBreaches::All() const {
  std::lock_guard lock(mutex_);
  std::vector<RuleBreach> all;
  for (const Entry &entry : entries_)
    all.push_back(entry.breach);
  return all;
}

std::vector<RuleBreach> RuleBreaches::Unexpected() const {
  std::lock_guard lock(mutex_);
  std::vector<RuleBreach> left;
  for (const Entry &entry : entries_) {
    if (!entry.expected)
      left.push_back(entry.breach);
  }
  return left;
}

} // namespace sim
