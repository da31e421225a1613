#include "Simulator/RealMode/CodeMap.h"

#include <algorithm>
#include <functional>

namespace sim {

void CodeMap::Build(std::span<const LinearRange> ranges) {
  boundaries_.clear();
  for (uint32_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].begin < ranges[i].end) {
      boundaries_.push_back({ranges[i].begin, i, true});
      boundaries_.push_back({ranges[i].end, i, false});
    }
  }
  std::sort(boundaries_.begin(), boundaries_.end(),
            [](const Boundary &a, const Boundary &b) { return a.at < b.at; });

  // A sweep over the boundaries: between two consecutive ones the owner is
  // the lowest-numbered range still open. Ended ranges leave the heap
  // lazily, when they reach its top.
  const std::greater<uint32_t> lower;
  open_.clear();
  closed_.clear();
  segments_.clear();
  for (size_t i = 0; i < boundaries_.size();) {
    const uint32_t at = boundaries_[i].at;
    for (; i < boundaries_.size() && boundaries_[i].at == at; ++i) {
      std::vector<uint32_t> &heap = boundaries_[i].begins ? open_ : closed_;
      heap.push_back(boundaries_[i].range);
      std::push_heap(heap.begin(), heap.end(), lower);
    }
    while (!open_.empty() && !closed_.empty() && open_.front() == closed_.front()) {
      std::pop_heap(open_.begin(), open_.end(), lower);
      open_.pop_back();
      std::pop_heap(closed_.begin(), closed_.end(), lower);
      closed_.pop_back();
    }
    if (!open_.empty() && i < boundaries_.size())
      segments_.push_back({at, boundaries_[i].at, open_.front()});
  }
}

CodeMap::Segment CodeMap::Find(uint32_t linear) const {
  // The first segment that ends after the address.
  const auto next = std::upper_bound(
      segments_.begin(), segments_.end(), linear,
      [](uint32_t address, const Segment &segment) { return address < segment.end; });
  if (next != segments_.end() && next->begin <= linear)
    return *next;
  const uint32_t begin = next == segments_.begin() ? 0 : std::prev(next)->end;
  const uint32_t end = next == segments_.end() ? UINT32_MAX : next->begin;
  return {begin, end, kNoRange};
}

} // namespace sim
