/*
 * Turns dump text into a list of timed changes per signal and answers questions about levels from
 * those lists. The parser splits the text at white space, first learning which id code belongs to
 * which name, then adding each change at the latest time stamp. Lookups scan the lists from the
 * start and rely on time order, so a test should check timeNeverGoesBack as well.
 */
#include "VcdReader.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace test {

// Of several changes at one time the last wins, and before the first change the value is 0. With
// changes (0,1), (50,0), (90,1), time 49 gives 1 and time 50 gives 0.
uint64_t VcdSignal::At(uint64_t timeNs) const {
  uint64_t value = 0;
  for (const auto &[time, changed] : changes) {
    if (time > timeNs)
      break;
    value = changed;
  }
  return value;
}

uint64_t VcdSignal::TimeAt(uint64_t value, uint64_t endNs) const {
  uint64_t total = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    const uint64_t from = changes[i].first;
    const uint64_t to = i + 1 < changes.size() ? changes[i + 1].first : endNs;
    // The last value lasts until endNs: with (0,1), (50,0), (90,1) and endNs 100, value 1 is held
    // for 50 + 10 = 60. Comparing first keeps the unsigned difference from wrapping when the last
    // change lies past endNs.
    if (changes[i].second == value && to > from)
      total += to - from;
  }
  return total;
}

const VcdSignal &VcdDump::Signal(const std::string &name) const {
  // Static, so the reference stays valid after the return: ADD_FAILURE does not stop the test, and
  // the caller goes on with a signal that reads 0.
  static const VcdSignal kNone;
  const auto found = signals.find(name);
  if (found == signals.end()) {
    ADD_FAILURE() << "no signal " << name << " in the dump";
    return kNone;
  }
  return found->second;
}

VcdDump ParseVcd(const std::string &text) {
  VcdDump dump;
  std::map<std::string, std::string> names; // id code -> scope.name
  std::istringstream in(text);
  std::string word, scope;
  uint64_t now = 0;
  bool definitions = true;
  auto change = [&](const std::string &id, uint64_t value) {
    const auto found = names.find(id);
    // ASSERT_NE returns from the lambda alone, so an undeclared id fails the test but parsing goes
    // on.
    ASSERT_NE(found, names.end()) << "change of an undeclared id " << id;
    dump.signals[found->second].changes.emplace_back(now, value);
  };
  while (in >> word) {
    if (definitions) {
      if (word == "$timescale") {
        std::string part;
        while (in >> part && part != "$end")
          dump.timescale += (dump.timescale.empty() ? "" : " ") + part;
      } else if (word == "$scope") {
        in >> word >> scope >> word;
      } else if (word == "$var") {
        std::string kind, id, name, end;
        unsigned width = 0;
        in >> kind >> width >> id >> name >> end;
        names[id] = scope + "." + name;
        dump.signals[scope + "." + name].width = width;
      } else if (word == "$enddefinitions") {
        in >> word;
        definitions = false;
      }
      continue;
    }
    if (word[0] == '#') {
      const uint64_t time = std::stoull(word.substr(1));
      if (time < now)
        dump.timeNeverGoesBack = false;
      now = time;
      dump.endNs = time;
    } else if (word[0] == 'b') {
      std::string id;
      in >> id;
      // A vector's id is a word of its own, unlike a single bit's: "b101 !" gives 5 for id "!",
      // while "1!" is one word.
      change(id, std::stoull(word.substr(1), nullptr, 2));
    } else if (word[0] == '0' || word[0] == '1') {
      change(word.substr(1), word[0] == '1' ? 1 : 0);
    } else if (word[0] == '$') {
      continue; // $dumpvars, $end
    } else {
      ADD_FAILURE() << "unexpected word in the dump: " << word;
    }
  }
  return dump;
}

VcdDump ReadVcd(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  // An unreadable file fails the test here but still yields a dump, one without signals.
  EXPECT_TRUE(file) << "cannot read " << path;
  std::ostringstream text;
  text << file.rdbuf();
  return ParseVcd(text.str());
}

} // namespace test
