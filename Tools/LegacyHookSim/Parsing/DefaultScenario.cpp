#include "Tools/LegacyHookSim/Parsing/DefaultScenario.h"

#include "Tools/LegacyHookSim/Parsing/ScenarioParser.h"

// AnnounceHandler.nasm as the build assembled it, in hex digits.
extern const char kAnnounceHandlerHex[];

namespace lhs {
namespace {

constexpr std::string_view kImageMark = "@ANNOUNCE@";

} // namespace

// As built: the UART in its reset state at COM1, CMOS 0x6F = 0 (115200
// bit/s), the Super I/O with both serial devices inactive, page 0 mapped by
// a closed 4 KiB entry. Two records arrive before the driver starts (one
// good, one for vector 0x20, which is out of the table's reach), two after
// (one hooks 0x1C again and so chains to the first). The runtime debug
// level lets the driver's messages through, not only its assertion reports.
// Every record's image is real code that announces itself on port 0x80 and
// chains, so that --invoke shows the chain as a processor follows it.
std::string DefaultScenarioText() {
  std::string text = R"({
  "settings": { "PcdDebugRuntimeLevel": "0x80000000" },
  "machine": {
    "cmos": { "0x6F": 0 },
    "uart": { "state": "reset", "variant": "16550" },
    "superIo": { "present": true, "device2Activation": 0, "device3Activation": 0 },
    "pageZero": { "mapping": "4k", "entry": "0x0" }
  },
  "records": [
    { "when": "before", "number": "0x1C", "length": "0x30", "image": "@ANNOUNCE@" },
    { "when": "before", "number": "0x20", "length": "0x30", "image": "@ANNOUNCE@" },
    { "when": "after", "number": "0x1C", "length": "0x40", "image": "@ANNOUNCE@" },
    { "when": "after", "number": "0x09", "length": "0x24", "image": "@ANNOUNCE@" }
  ]
}
)";
  for (size_t at = text.find(kImageMark); at != std::string::npos; at = text.find(kImageMark))
    text.replace(at, kImageMark.size(), kAnnounceHandlerHex);
  return text;
}

Scenario DefaultScenario() {
  return ParseScenario(Json::parse(DefaultScenarioText()), "default");
}

} // namespace lhs
